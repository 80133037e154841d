#pragma once
// The message of a list with nothing to show: a large symbol, a title and a short explanation, centred
// in all the space offered.
#include <QWidget>

class QLabel;

namespace vl {

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& icon, const QString& title, const QString& message, QWidget* parent = nullptr);
    void setContent(const QString& icon, const QString& title, const QString& message);
    QString title() const;
    QString message() const;

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* message_;
};

} // namespace vl
