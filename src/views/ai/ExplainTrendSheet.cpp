/*
 * Asks the AI to explain a sales trend and shows one of three states: waiting, an answer, or a
 * failure, always above the figures it was given. The constructor builds the widgets for all three
 * states once and ends by calling ask(). From then on the outcome callback leads to answered() or
 * failed(), and both end in show(), which alone changes the phase and decides what is visible. The
 * trend is fixed for the life of the sheet, so the question, the figure grids and the copied text
 * all come from the same object. Closing is left to whoever listens to done().
 */
#include "views/ai/ExplainTrendSheet.h"

#include "app/ActionBus.h"
#include "app/AppContext.h"
#include "app/AppEnvironment.h"
#include "app/SessionStore.h"
#include "components/Style.h"
#include "models/Models.h"
#include "models/Store.h"
#include "utilities/SoundEffects.h"
#include "views/ai/AIViews.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace vl {

namespace {

// A rounded card with a tinted fill and, when given, an outline.
class Card : public QFrame {
public:
    // With no outline given, only the fill is painted; the failure card is made that way, while
    // the answer card has both.
    Card(QColor fill, std::optional<QColor> outline, QWidget* parent)
        : QFrame(parent), fill_(fill), outline_(outline) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the 1-pixel outline on pixel centres and inside the widget. On
        // the bare rectangle, half of the stroke would fall outside and be cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p.fillPath(path, fill_);
        if (outline_) {
            p.setPen(QPen(*outline_, 1));
            p.drawPath(path);
        }
        QFrame::paintEvent(event);
    }

private:
    QColor fill_;
    std::optional<QColor> outline_;
};

// Makes a label that shows its text literally. The format is set to plain text before the text
// goes in, because QLabel otherwise guesses and would render anything resembling HTML in an AI
// answer or an error message as markup.
QLabel* plainLabel(const QString& text, Style::TextStyle style, QWidget* parent, bool wrap = true) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(Style::font(style));
    l->setWordWrap(wrap);
    return l;
}

// Gives the first settings record, or null when the store holds none, so callers must cope with
// null. It is fetched anew on each call instead of being kept, which lets a retry or a visibility
// check see the settings as they are at that moment.
AppSettings* firstSettings(Store& store) {
    const std::vector<AppSettings*> all = store.fetch<AppSettings>();
    return all.empty() ? nullptr : all.front();
}

} // namespace

// The order matters here: ask() comes last because it goes through show(), which touches the cards
// and buttons, and those pointers have no value until they are created above. The trend parameter
// is moved into trend_, so the body reads only the member.
ExplainTrendSheet::ExplainTrendSheet(AppContext& context, AIFigures::Trend trend, QWidget* parent)
    : QWidget(parent), context_(context), trend_(std::move(trend)) {
    setObjectName(QStringLiteral("explainTrendSheet"));
    setFixedSize(680, 620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(2);
    auto* title = plainLabel(QStringLiteral("Explain This Trend"), Style::TextStyle::title2, this, false);
    title->setFont(Style::font(Style::TextStyle::title2, QFont::DemiBold));
    title->setObjectName(QStringLiteral("sheetTitle"));
    // The category appears only for a trend limited to one. For example, period "June", category
    // "Tea" and previous period "May" give "June · Tea compared with May"; without the category it
    // is "June compared with May".
    QString period = trend_.periodText;
    if (trend_.categoryName) period += QStringLiteral(" \u00b7 ") + *trend_.categoryName;
    period += QStringLiteral(" compared with ") + trend_.previousText;
    auto* subtitle = plainLabel(period, Style::TextStyle::callout, this);
    subtitle->setObjectName(QStringLiteral("periodLine"));
    Style::setTextColor(subtitle, Style::secondaryText(this));
    header->addWidget(title);
    header->addWidget(subtitle);
    column->addLayout(header);
    column->addWidget(Style::divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body take the width of the viewport, so the wrapping labels break their lines to
    // fit. The horizontal bar can therefore stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(scroll);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(14);

    asking_ = new QWidget(body);
    asking_->setObjectName(QStringLiteral("askingRow"));
    auto* askingRow = new QHBoxLayout(asking_);
    askingRow->setContentsMargins(0, 20, 0, 20);
    askingRow->setSpacing(10);
    auto* spinner = new QProgressBar(asking_);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator, since there is no
    // progress to measure while waiting.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 10);
    auto* waiting = plainLabel(QStringLiteral("Asking the AI assistant\u2026 this usually takes a few seconds."),
                               Style::TextStyle::body, asking_);
    Style::setTextColor(waiting, Style::secondaryText(this));
    askingRow->addWidget(spinner);
    askingRow->addWidget(waiting, 1);
    content->addWidget(asking_);

    const QColor purple = Style::color(Style::Color::purple);
    answerCard_ = new Card(Style::withAlpha(purple, 0.06), Style::withAlpha(purple, 0.25), body);
    answerCard_->setObjectName(QStringLiteral("answerCard"));
    // Left empty here and filled by answered() for each explanation, unlike the failure card,
    // whose label and button are made once and only change their text or visibility.
    answerLayout_ = new QVBoxLayout(answerCard_);
    answerLayout_->setContentsMargins(12, 12, 12, 12);
    answerLayout_->setSpacing(10);
    content->addWidget(answerCard_);

    const QColor orange = Style::color(Style::Color::orange);
    failureCard_ = new Card(Style::withAlpha(orange, 0.08), std::nullopt, body);
    failureCard_->setObjectName(QStringLiteral("failureCard"));
    auto* failureColumn = new QVBoxLayout(failureCard_);
    failureColumn->setContentsMargins(12, 12, 12, 12);
    failureColumn->setSpacing(10);
    failureText_ = plainLabel(QString(), Style::TextStyle::body, failureCard_);
    failureText_->setObjectName(QStringLiteral("failureText"));
    Style::setTextColor(failureText_, orange);
    settings_ = new QPushButton(QStringLiteral("Open Settings \u203a AI Assistant"), failureCard_);
    settings_->setObjectName(QStringLiteral("openSettingsButton"));
    settings_->setIcon(Style::icon(QStringLiteral("gearshape")));
    settings_->setAutoDefault(false);
    // Measured after the icon is set, so the hint already includes it.
    settings_->setMinimumWidth(settings_->sizeHint().width() + 16);
    failureColumn->addWidget(failureText_);
    failureColumn->addWidget(settings_, 0, Qt::AlignLeft);
    content->addWidget(failureCard_);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(8);
    figures->addWidget(plainLabel(QStringLiteral("Figures used"), Style::TextStyle::headline, body));
    auto* sent = plainLabel(QStringLiteral("Exactly what was sent to the AI: product-level figures from your records. No "
                                           "customer names or contact details, and nothing about your business's name "
                                           "or address."),
                            Style::TextStyle::caption, body);
    Style::setTextColor(sent, Style::secondaryText(this));
    figures->addWidget(sent);
    // The grids are built once from trend_, the object ask() also passes to the assistant, so they
    // stay correct through any number of retries and need no rebuilding.
    for (const AIFigureTable& table : trend_.tables) figures->addWidget(new FigureTableView(table, body));
    content->addLayout(figures);
    content->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    column->addWidget(Style::divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    copy_->setObjectName(QStringLiteral("copyButton"));
    copy_->setIcon(Style::icon(QStringLiteral("doc.on.doc")));
    copy_->setToolTip(QStringLiteral("Copy the explanation and its figures"));
    // Auto-default is off on the buttons other than Done, so that moving the focus to one of them
    // does not take the default role away from Done.
    copy_->setAutoDefault(false);
    tryAgain_ = new QPushButton(QStringLiteral("Try Again"), this);
    tryAgain_->setObjectName(QStringLiteral("tryAgainButton"));
    tryAgain_->setIcon(Style::icon(QStringLiteral("arrow.clockwise")));
    tryAgain_->setAutoDefault(false);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("doneButton"));
    done_->setDefault(true);
    footer->addWidget(copy_);
    footer->addWidget(tryAgain_);
    footer->addStretch(1);
    footer->addWidget(done_);
    column->addLayout(footer);

    // Done is the sheet's default action: Return closes it from anywhere in it, and so does Escape.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // This context limits the keys to the time when the focus is in the sheet or one of its
        // children, so Return and Escape keep their meaning elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &ExplainTrendSheet::done);
    }
    connect(done_, &QPushButton::clicked, this, &ExplainTrendSheet::done);
    connect(copy_, &QPushButton::clicked, this, &ExplainTrendSheet::copy);
    connect(tryAgain_, &QPushButton::clicked, this, &ExplainTrendSheet::ask);
    connect(settings_, &QPushButton::clicked, this, &ExplainTrendSheet::openSettings);
    setFocusProxy(done_);

    // Whether Open Settings is offered follows the settings and the signed-in user's role as they change.
    auto reconsider = [this] {
        // Outside the failed phase the button's visibility is left to show(), which works it out
        // again on entering any phase.
        if (phase_ == Phase::failed) settings_->setVisible(offersSettings());
    };
    // Passing the sheet as the receiver ends both connections when it is destroyed, so the lambda
    // cannot run on a dead sheet.
    connect(&context_.store, &Store::changed, this, reconsider);
    connect(&context_.session, &SessionStore::permissionsChanged, this, reconsider);

    ask();
}

ExplainTrendSheet::~ExplainTrendSheet() {
    // A question still on its way ends with the sheet.
    if (reply_) reply_->abort();
}

// Sets the phase and derives every visibility from it, so no two states can show together. Copy
// goes with an answer, Try Again with a failure. The name hides QWidget::show() for code that
// holds an ExplainTrendSheet, which has to go through QWidget to show the sheet itself.
void ExplainTrendSheet::show(Phase phase) {
    phase_ = phase;
    asking_->setVisible(phase == Phase::asking);
    answerCard_->setVisible(phase == Phase::answered);
    failureCard_->setVisible(phase == Phase::failed);
    copy_->setVisible(phase == Phase::answered);
    tryAgain_->setVisible(phase == Phase::failed);
    settings_->setVisible(phase == Phase::failed && offersSettings());
}

void ExplainTrendSheet::ask() {
    // At most one question is in progress: an earlier one is aborted before the next starts. The
    // reply is held in a QPointer, which turns null once the reply object is destroyed, so the
    // test also covers a finished one.
    if (reply_) reply_->abort();
    error_.reset();
    // Comes before the request, so that an outcome delivered during the call itself would not be
    // covered by the waiting line afterwards.
    show(Phase::asking);
    reply_ = context_.environment.ai().explainTrend(
        trend_, firstSettings(context_.store), context_.session.currentUser(), this,
        [this](const AIOutcome<TrendExplanation>& outcome) {
            // An outcome must hold a value or an error: with no value, the error is read without a
            // further check.
            if (outcome.value) answered(*outcome.value);
            else failed(*outcome.error);
        });
}

void ExplainTrendSheet::answered(const TrendExplanation& explanation) {
    explanation_ = explanation;
    while (QLayoutItem* item = answerLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    auto* top = new QHBoxLayout;
    top->addWidget(new AISuggestionBadge(answerCard_));
    top->addStretch(1);
    // The model and the local time of asking in the locale's short form, for example "some-model ·
    // 14:05".
    auto* asked = plainLabel(explanation.model + QStringLiteral(" \u00b7 ") +
                                 QLocale().toString(explanation.askedAt.time(), QLocale::ShortFormat),
                             Style::TextStyle::caption, answerCard_, false);
    asked->setObjectName(QStringLiteral("askedLine"));
    Style::setTextColor(asked, Style::secondaryText(this));
    top->addWidget(asked);
    answerLayout_->addLayout(top);

    auto* summary = plainLabel(explanation.summary, Style::TextStyle::body, answerCard_);
    summary->setObjectName(QStringLiteral("summaryText"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    answerLayout_->addWidget(summary);
    auto* points = new QVBoxLayout;
    points->setSpacing(6);
    for (const QString& point : explanation.points) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Aligned to the top so that the bullet stays beside the first line when the point wraps
        // over several.
        row->addWidget(plainLabel(QStringLiteral("\u2022"), Style::TextStyle::body, answerCard_, false), 0, Qt::AlignTop);
        auto* text = plainLabel(point, Style::TextStyle::body, answerCard_);
        text->setObjectName(QStringLiteral("pointText"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1);
        points->addLayout(row);
    }
    answerLayout_->addLayout(points);
    auto* caution = plainLabel(QStringLiteral("Written by an AI from the figures below. Check anything important "
                                              "against your reports before acting on it."),
                               Style::TextStyle::caption, answerCard_);
    Style::setTextColor(caution, Style::secondaryText(this));
    answerLayout_->addWidget(caution);
    // The card is shown only once it is filled, so the user never sees it half built.
    show(Phase::answered);
    SoundEffects::play(SoundEffect::notice);
}

void ExplainTrendSheet::failed(const AIError& error) {
    // Must be stored before show(), which calls offersSettings(), and that reads error_. In the
    // reverse order the settings button would be judged on no error at all and stay hidden.
    error_ = error;
    failureText_->setText(Style::glyph(QStringLiteral("exclamationmark.triangle.fill")) + QStringLiteral("  ") +
                          error.message());
    show(Phase::failed);
    SoundEffects::play(SoundEffect::error);
}

// True only when the failure is one the settings can cure and the user may change them. A missing
// or refused key and a switched-off assistant always qualify. An unavailable model qualifies while
// the settings still name the model in the error: after a failure on "model-a" the button shows,
// and once the settings say "model-b" it goes, leaving Try Again.
bool ExplainTrendSheet::offersSettings() const {
    if (!error_ || !context_.session.can(Permission::changeSettings)) return false;
    switch (error_->kind()) {
    case AIError::Kind::noKey:
    case AIError::Kind::switchedOff:
    case AIError::Kind::keyRefused:
        return true;
    case AIError::Kind::modelUnavailable: {
        const AppSettings* settings = firstSettings(context_.store);
        return error_->payload() == (settings ? settings->aiModel() : QString());
    }
    default:
        return false;
    }
}

// Builds heading, summary, bulleted points and tables, with an empty string in the list for each
// blank line. Each table carries a newline of its own besides the one from the join, which sets a
// blank line between two tables and ends the text with a newline.
QString ExplainTrendSheet::copyText(const TrendExplanation& explanation) const {
    QStringList lines{QStringLiteral("AI suggestion \u2014 ") + trend_.periodText + QStringLiteral(" compared with ") +
                          trend_.previousText,
                      QString(), explanation.summary, QString()};
    for (const QString& point : explanation.points) lines << QStringLiteral("\u2022 ") + point;
    lines << QString() << QStringLiteral("Figures used:");
    for (const AIFigureTable& table : trend_.tables) lines << table.promptText() + QLatin1Char('\n');
    return lines.join(QLatin1Char('\n'));
}

void ExplainTrendSheet::copy() {
    // Without an explanation the clipboard keeps what it had and the button keeps its label.
    if (!explanation_) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(copyText(*explanation_));
    copied_ = true;
    copy_->setText(QStringLiteral("Copied"));
}

void ExplainTrendSheet::openSettings() {
    // The bus is taken before done() is emitted because a listener may destroy the sheet in
    // response. After the signal only this local reference is used, never a member.
    ActionBus& actions = context_.actions;
    emit done();
    // The request is in place before the section changes, so it can be found as soon as the
    // settings appear. When they are already the current section, the request alone is made.
    actions.setSettingsScrollRequest(QStringLiteral("ai"));
    if (actions.section() != AppSection::settings) actions.setSection(AppSection::settings);
}

} // namespace vl
