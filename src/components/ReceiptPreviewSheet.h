#pragma once
// The one sheet that shows a printable document (a sale's or a return's receipt, a purchase order)
// before it is saved or printed. It neither renders, changes nor stores documents: the bytes it is
// given are what it shows, saves and prints. The presenting screen closes it on done.
#include <QByteArray>
#include <QPdfView>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPushButton;

namespace vl {

// A titled PDF to show; every preview made is a new one, so a new preview replaces the one shown.
struct ReceiptPreview {
    QUuid id = QUuid::createUuid();
    QString title;  // the kind of document and its number; heading, file name and print job name
    QByteArray data;

    static ReceiptPreview make(QString title, QByteArray data) {
        return ReceiptPreview{QUuid::createUuid(), std::move(title), std::move(data)};
    }
};

// The pages of a PDF, one under another in a single scrolling column, scaled to the view's width.
class PDFPreview : public QPdfView {
    Q_OBJECT
public:
    explicit PDFPreview(const QByteArray& data, QWidget* parent = nullptr);
    ~PDFPreview() override;

    // Loads a new document only when the bytes differ from those shown, so the same bytes again keep
    // the reader's place and zoom. Bytes that are no readable PDF leave the view empty.
    void setData(const QByteArray& data);
    const QByteArray& shown() const { return shown_; }
    // The loaded document; nullptr when the bytes are no readable PDF.
    QPdfDocument* pdf() const;

private:
    void load();
    QByteArray shown_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QPdfDocument> document_;
};

class ReceiptPreviewSheet : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptPreviewSheet(ReceiptPreview preview, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    const ReceiptPreview& preview() const { return preview_; }
    // "Saved " and the file name of the last successful save; empty while there is none.
    QString saved() const { return saved_; }

    PDFPreview* pdfPreview() const { return pdf_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* printButton() const { return print_; }
    QLabel* savedLabel() const { return savedText_; }

    // "Save PDF…": the save panel for the document under its title; a cancelled or failed save leaves
    // the earlier confirmation as it is.
    void savePDF();
    // "Print…" and Ctrl+P: the print dialog for the document; the sheet stays open.
    void print();

signals:
    void done();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ReceiptPreview preview_;
    QString saved_;
    QWidget* savedRow_;
    QLabel* savedText_;
    PDFPreview* pdf_;
    QPushButton* save_;
    QPushButton* done_;
    QPushButton* print_;
};

} // namespace vl
