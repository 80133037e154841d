#pragma once
// An inline error line: shown in red only while an error is pending. It plays the error sound when it
// appears and again each time its text changes while it is shown; the same text again plays nothing.
#include <QWidget>

class QLabel;

namespace vl {

class ErrorLine : public QWidget {
    Q_OBJECT
public:
    // symbolName: a symbol drawn before the text ("xmark.octagon.fill"), or empty for none.
    explicit ErrorLine(const QString& symbolName = {}, QWidget* parent = nullptr);

    // An empty text hides the line.
    void setError(const QString& text);
    void clearError() { setError({}); }
    QString error() const { return error_; }
    QLabel* textLabel() const { return text_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString error_;
    QLabel* symbol_ = nullptr;
    QLabel* text_;
};

} // namespace vl
