/*
 * Shows a receipt's PDF in a scrolling view, with buttons to save it, print it or finish. The
 * sheet keeps the bytes and the title, and hands the same bytes to the view for display and to
 * ReceiptService for saving and printing. The view wraps its copy in a buffer and a document that
 * reads from it, and replaces both together when the bytes change. A save that gives back a path
 * reveals a confirmation in the header; Done and Escape only emit done, so closing is left to
 * whoever listens.
 */
#include "components/ReceiptPreviewSheet.h"

#include "components/Style.h"
#include "services/ReceiptService.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

namespace {
constexpr int kWidth = 640;
constexpr int kHeight = 690;
// Below this the pages would be a sliver; the window's least size leaves far more.
constexpr int kLeastPreviewHeight = 160;
} // namespace

// The constructor calls load itself: shown_ already holds the bytes, so setData would find them
// equal and return without loading.
PDFPreview::PDFPreview(const QByteArray& data, QWidget* parent) : QPdfView(parent), shown_(data) {
    setObjectName(QStringLiteral("pdfPreview"));
    setPageMode(QPdfView::PageMode::MultiPage);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // Around and between the pages: the window's own background.
    QPalette p = palette();
    // QPdfView fills the space behind its pages with the Dark role, so that role takes the Window
    // colour.
    p.setColor(QPalette::Dark, p.color(QPalette::Window));
    setPalette(p);
    load();
}

// Members are destroyed before the QPdfView base, so the view lets go of the document while it
// still exists.
PDFPreview::~PDFPreview() { setDocument(nullptr); }

void PDFPreview::setData(const QByteArray& data) {
    // Equal bytes keep the loaded document, and with it the place the reader had scrolled to.
    if (data == shown_) return;
    shown_ = data;
    load();
}

// Gives the document only once it has loaded; for empty or unreadable bytes the result is nullptr,
// and the view then has no document.
QPdfDocument* PDFPreview::pdf() const {
    return document_ && document_->status() == QPdfDocument::Status::Ready ? document_.get() : nullptr;
}

void PDFPreview::load() {
    // The old document is destroyed further down, so the view must stop using it first.
    setDocument(nullptr);
    auto document = std::make_unique<QPdfDocument>();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(shown_);
    if (!shown_.isEmpty() && buffer->open(QIODevice::ReadOnly)) document->load(buffer.get());
    // The document goes before the buffer: this assignment destroys the old document while the old
    // buffer it reads from is still there. The new buffer is kept as a member because the new
    // document goes on reading from it after load returns.
    document_ = std::move(document);
    buffer_ = std::move(buffer);
    setDocument(pdf());
}

// The parameter is moved into preview_, so everything below reads the title and the bytes from the
// member.
ReceiptPreviewSheet::ReceiptPreviewSheet(ReceiptPreview preview, QWidget* parent)
    : QWidget(parent), preview_(std::move(preview)) {
    setObjectName(QStringLiteral("receiptPreviewSheet"));
    // 690 high when the window has the room; in a lower window the sheet takes what the host leaves and
    // the pages scroll inside, so the buttons below them are always in view.
    setFixedWidth(kWidth);
    setMaximumHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto* docIcon = new QLabel(this);
    docIcon->setObjectName(QStringLiteral("previewIcon"));
    const QIcon doc = Style::icon(QStringLiteral("doc.text"));
    if (!doc.isNull()) docIcon->setPixmap(doc.pixmap(20, 20));
    // A hidden label takes no room in the layout, so a missing icon leaves no gap before the
    // title.
    docIcon->setVisible(!doc.isNull());
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("previewTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setText(preview_.title);
    title->setFont(Style::font(Style::TextStyle::title3, QFont::Bold));
    header->addWidget(docIcon);
    header->addWidget(title);
    header->addStretch(1);

    savedRow_ = new QWidget(this);
    savedRow_->setObjectName(QStringLiteral("savedConfirmation"));
    auto* savedLayout = new QHBoxLayout(savedRow_);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    savedLayout->setSpacing(4);
    auto* check = new QLabel(Style::glyph(QStringLiteral("checkmark.circle.fill")), savedRow_);
    savedText_ = new QLabel(savedRow_);
    savedText_->setObjectName(QStringLiteral("savedText"));
    savedText_->setTextFormat(Qt::PlainText);
    const QColor green = Style::color(Style::Color::green);
    for (QLabel* l : {check, savedText_}) {
        l->setFont(Style::font(Style::TextStyle::callout));
        Style::setTextColor(l, green);
    }
    savedLayout->addWidget(check);
    savedLayout->addWidget(savedText_);
    savedRow_->setVisible(false);
    header->addWidget(savedRow_);
    column->addLayout(header);

    column->addWidget(Style::divider(this));
    pdf_ = new PDFPreview(preview_.data, this);
    pdf_->setMinimumHeight(kLeastPreviewHeight);
    pdf_->setFocusPolicy(Qt::StrongFocus);
    pdf_->setAccessibleName(preview_.title);
    // The pages alone stretch, so they take up whatever height the header and the buttons leave.
    column->addWidget(pdf_, 1);
    column->addWidget(Style::divider(this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 16, 16, 16);
    save_ = new QPushButton(QStringLiteral("Save PDF\u2026"), this);
    save_->setObjectName(QStringLiteral("savePDFButton"));
    save_->setIcon(Style::icon(QStringLiteral("square.and.arrow.down")));
    // In a dialog an auto-default button becomes the default while it has focus; with this off on
    // Save and Done, Print stays the default.
    save_->setAutoDefault(false);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("doneButton"));
    done_->setAutoDefault(false);
    print_ = new QPushButton(QStringLiteral("Print\u2026"), this);
    print_->setObjectName(QStringLiteral("printButton"));
    Style::makeProminent(print_, QStringLiteral("printer"));
    print_->setDefault(true);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(done_);
    buttons->addWidget(print_);
    column->addLayout(buttons);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &ReceiptPreviewSheet::done);
    auto* printKey = new QShortcut(QKeySequence::Print, this);
    printKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(printKey, &QShortcut::activated, this, &ReceiptPreviewSheet::print);

    connect(save_, &QPushButton::clicked, this, &ReceiptPreviewSheet::savePDF);
    connect(done_, &QPushButton::clicked, this, &ReceiptPreviewSheet::done);
    connect(print_, &QPushButton::clicked, this, &ReceiptPreviewSheet::print);
    setFocusProxy(print_);
}

// Each showing starts on Print…, the sheet's default, rather than on the first control of the chain.
void ReceiptPreviewSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    print_->setFocus(Qt::OtherFocusReason);
}

// Asks for the full size whatever the layout would suggest; the height may still shrink, while the
// width is fixed.
QSize ReceiptPreviewSheet::sizeHint() const { return {kWidth, kHeight}; }

void ReceiptPreviewSheet::savePDF() {
    const std::optional<QString> path = ReceiptService::savePDF(preview_.data, preview_.title);
    // Without a path nothing changes, so the confirmation of an earlier save stays in view.
    if (!path) return;
    // Only the file name is shown: a path ending in receipts/Order.pdf reads "Saved Order.pdf".
    saved_ = QStringLiteral("Saved ") + QFileInfo(*path).fileName();
    savedText_->setText(saved_);
    savedRow_->setVisible(true);
}

// Passes the bytes rather than the view's document, so printing does not depend on whether the
// preview could load them.
void ReceiptPreviewSheet::print() { ReceiptService::printPDF(preview_.data, preview_.title); }

} // namespace vl
