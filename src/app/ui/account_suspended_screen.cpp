#include "app/ui/account_suspended_screen.h"

#include "ui/widgets/icon_canvas.h"

#include "core/core_providers.h"
#include "core/suspension_api_service.h"
#include "foundation/task_helper.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_quiet_card.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QVBoxLayout>

namespace velto {

namespace {

// A filled circle with a shape cut out of it (pause bars or a check mark).
QPixmap circleIconPixmap(int size, const QColor &color, bool check, qreal dpr)
{
    QPixmap out = iconCanvas(size, dpr);
    QPainter p;
    beginIconPainting(p, out);
    const double s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    if (check) {
        p.setPen(QPen(Qt::black, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF pts[] = {{s * 0.29, s * 0.51}, {s * 0.44, s * 0.65}, {s * 0.72, s * 0.36}};
        p.drawPolyline(pts, 3);
    } else {
        p.drawRect(QRectF(s * 0.36, s * 0.30, s * 0.10, s * 0.40));
        p.drawRect(QRectF(s * 0.54, s * 0.30, s * 0.10, s * 0.40));
    }
    return out;
}

// A wrapped paragraph with a line height; the text itself is shown as plain text.
void setParagraph(QLabel *label, const QString &text, double lineHeight)
{
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                       .arg(qRound(lineHeight * 100))
                       .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))));
    label->setAccessibleName(text);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// The app bar: the title on the surface colour.
QWidget *appBar(const QString &title, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAutoFillBackground(true);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    auto *label = plainLabel(title, bar);
    label->setObjectName(QStringLiteral("appBarTitle"));
    label->setAccessibleName(title);
    row->addWidget(label);
    onThemeChanged(bar, [bar, label] {
        const VeltoColors &c = veltoColors();
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, c.surface);
        bar->setPalette(pal);
        styleLabel(label, VeltoTextStyles::titleMd(), c.textPrimary);
    });
    return bar;
}

// An icon, a gap of 8 and a title on one row.
QWidget *iconTitleRow(bool check, const QString &title, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setFixedSize(22, 22);
    auto *label = plainLabel(title, row);
    h->addWidget(icon);
    h->addWidget(label, 1);
    onThemeChanged(row, [row, icon, label, check] {
        const VeltoColors &c = veltoColors();
        icon->setPixmap(circleIconPixmap(22, check ? c.success : c.caution, check, row->devicePixelRatioF()));
        styleLabel(label, VeltoTextStyles::titleSm(), c.textPrimary);
    });
    return row;
}

} // namespace

AccountSuspendedScreen::AccountSuspendedScreen(AppContainer &container, QWidget *parent)
    : QWidget(parent), m_c(container), m_reporter(failureReporterProvider(container))
{
    setObjectName(QStringLiteral("AccountSuspendedScreen"));
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(appBar(kTitle, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("suspendedContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(0);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    // The notice.
    auto *notice = new QWidget(content);
    auto *nv = new QVBoxLayout(notice);
    nv->setContentsMargins(0, 0, 0, 0);
    nv->setSpacing(0);
    nv->addWidget(iconTitleRow(false, kNoticeTitle, notice));
    nv->addSpacing(12);
    auto *noticeBody = new QLabel(notice);
    setParagraph(noticeBody, kNoticeBody, 1.6);
    nv->addWidget(noticeBody);
    m_reasonBlock = new QWidget(notice);
    auto *rv = new QVBoxLayout(m_reasonBlock);
    rv->setContentsMargins(0, 12, 0, 0);
    rv->setSpacing(4);
    auto *reasonLabel = plainLabel(kReasonLabel, m_reasonBlock);
    m_reasonText = new QLabel(m_reasonBlock);
    m_reasonText->setObjectName(QStringLiteral("suspensionReason"));
    rv->addWidget(reasonLabel);
    rv->addWidget(m_reasonText);
    m_reasonBlock->hide();
    nv->addWidget(m_reasonBlock);
    auto *noticeCard = new VeltoQuietCard(notice, std::nullopt, {}, content);
    noticeCard->setObjectName(QStringLiteral("suspensionNotice"));
    m_column->addWidget(noticeCard);
    m_column->addSpacing(16);

    // The appeal form.
    auto *form = new QWidget(content);
    auto *fv = new QVBoxLayout(form);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(0);
    auto *formTitle = plainLabel(kFormTitle, form);
    fv->addWidget(formTitle);
    fv->addSpacing(8);
    auto *formHint = new QLabel(form);
    setParagraph(formHint, kFormHint, 1.5);
    fv->addWidget(formHint);
    fv->addSpacing(12);
    m_field = new QPlainTextEdit(form);
    m_field->setObjectName(QStringLiteral("appealField"));
    m_field->setPlaceholderText(kFieldHint);
    m_field->setAccessibleName(kFormTitle);
    m_field->setTabChangesFocus(true);
    fv->addWidget(m_field);
    m_counter = plainLabel(QStringLiteral("0/%1").arg(kMaxAppealLength), form);
    m_counter->setObjectName(QStringLiteral("appealCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    fv->addSpacing(4);
    fv->addWidget(m_counter);
    m_errorLabel = plainLabel(QString(), form);
    m_errorLabel->setObjectName(QStringLiteral("appealError"));
    fv->addSpacing(8);
    fv->addWidget(m_errorLabel);
    fv->addSpacing(12);
    m_submit = new QPushButton(kSubmitLabel, form);
    m_submit->setObjectName(QStringLiteral("appealSubmit"));
    m_submit->setAccessibleName(kSubmitLabel);
    m_submit->setAutoDefault(false);
    setButtonVariant(m_submit, "filled");
    m_submitRing = new ProgressRing(20, 2, m_submit);
    m_submitRing->hide();
    auto *ringCentre = new QHBoxLayout(m_submit);
    ringCentre->setContentsMargins(0, 0, 0, 0);
    ringCentre->addWidget(m_submitRing, 0, Qt::AlignCenter);
    fv->addWidget(m_submit);
    m_sessionLoading = plainLabel(kSessionLoading, form);
    m_sessionLoading->setObjectName(QStringLiteral("sessionLoading"));
    fv->addSpacing(8);
    fv->addWidget(m_sessionLoading);
    m_form = new VeltoQuietCard(form, std::nullopt, {}, content);
    m_form->setObjectName(QStringLiteral("appealForm"));
    m_column->addWidget(m_form);
    m_column->addStretch(1);

    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        enforceMaxLength();
        m_counter->setText(QStringLiteral("%1/%2").arg(visibleLength(m_field->toPlainText())).arg(kMaxAppealLength));
    });
    connect(m_submit, &QPushButton::clicked, this, &AccountSuspendedScreen::submit);

    onThemeChanged(this, [this, noticeBody, reasonLabel, formTitle, formHint] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        QPalette contentPal = m_scroll->widget()->palette();
        contentPal.setColor(QPalette::Window, c.background);
        m_scroll->viewport()->setPalette(contentPal);
        m_scroll->viewport()->setAutoFillBackground(true);
        m_scroll->widget()->setAutoFillBackground(false);
        styleLabel(noticeBody, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(reasonLabel, VeltoTextStyles::labelSm(), c.textTertiary);
        styleLabel(m_reasonText, VeltoTextStyles::bodySm(), c.textSecondary);
        styleLabel(formTitle, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(formHint, VeltoTextStyles::bodyXs(), c.textTertiary);
        styleLabel(m_counter, VeltoTextStyles::bodyXs(), c.textTertiary);
        styleLabel(m_errorLabel, VeltoTextStyles::bodySm(), c.danger);
        styleLabel(m_sessionLoading, VeltoTextStyles::bodyXs(), c.textTertiary);
        m_field->setFont(VeltoTextStyles::bodyMd().font());
        const int line = QFontMetrics(m_field->font()).lineSpacing();
        const int frame = 2 * (m_field->frameWidth() + int(m_field->document()->documentMargin())) + 8;
        m_field->setMinimumHeight(4 * line + frame);
        m_field->setMaximumHeight(8 * line + frame);
    });

    // The login of the active space decides whether an appeal can be sent. Without
    // one (a container without sessions) the form stays disabled; the reason load
    // below reports why.
    try {
        auto &sessions = activeAuthSessionProvider(m_c);
        connect(&sessions, &ChangeNotifier::changed, this, &AccountSuspendedScreen::syncAccessToken);
        syncAccessToken();
    } catch (const StateError &e) {
        qDebug().noquote() << "[AccountSuspended] no login to appeal with:" << e.message();
    }
    render();
    detach(loadReason(QPointer<AccountSuspendedScreen>(this)), kReasonTag);
}

void AccountSuspendedScreen::syncAccessToken()
{
    const auto &v = activeAuthSessionProvider(m_c).value();
    if (v.isLoading())
        return; // a reload keeps the token it had until the new value arrives
    QString token;
    if (v.hasValue() && *v.value)
        token = (*v.value)->accessToken;
    if (token == m_accessToken)
        return;
    m_accessToken = token;
    render();
}

QCoro::Task<> AccountSuspendedScreen::loadReason(QPointer<AccountSuspendedScreen> self)
{
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    QPointer<AppContainer> container(&self->m_c);
    try {
        const std::optional<AuthSession> session = co_await activeAuthSessionProvider(*container).future();
        if (!self || !session || session->accessToken.isEmpty())
            co_return;
        self->m_accessToken = session->accessToken;
        self->render();
        const std::shared_ptr<SuspensionApiService> api = suspensionApiServiceProvider(*container);
        const std::optional<QString> reason = co_await api->fetchSuspensionReason(session->accessToken);
        if (!self)
            co_return;
        self->m_reason = reason;
        self->render();
    } catch (...) {
        qDebug().noquote() << "[AccountSuspended] suspension reason not loaded:"
                           << velto::errorText(std::current_exception());
        reporter->report(std::current_exception(), {}, kReasonTag);
    }
}

void AccountSuspendedScreen::submit()
{
    if (m_submitting || m_accessToken.isEmpty() || m_result)
        return;
    const QString note = m_field->toPlainText().trimmed();
    if (note.isEmpty()) {
        m_error = kEmptyAppeal;
        render();
        return;
    }
    m_submitting = true;
    m_error.reset();
    render();
    detach(sendAppeal(QPointer<AccountSuspendedScreen>(this), note), kAppealTag);
}

QCoro::Task<> AccountSuspendedScreen::sendAppeal(QPointer<AccountSuspendedScreen> self, QString note)
{
    const std::shared_ptr<FailureReporter> reporter = self->m_reporter;
    try {
        const std::shared_ptr<SuspensionApiService> api = suspensionApiServiceProvider(self->m_c);
        AppealResult result = co_await api->submitAppeal(self->m_accessToken, note);
        qDebug().noquote() << "[AccountSuspended] appeal submitted";
        if (self) {
            self->m_result = std::move(result);
            self->buildSubmittedCard();
        }
    } catch (...) {
        qDebug().noquote() << "[AccountSuspended] appeal failed:" << velto::errorText(std::current_exception());
        reporter->report(std::current_exception(), {}, kAppealTag);
        if (self)
            self->m_error = kAppealFailed;
    }
    if (!self)
        co_return;
    self->m_submitting = false;
    self->render();
}

void AccountSuspendedScreen::buildSubmittedCard()
{
    if (m_submitted || !m_result)
        return;
    auto *card = new QWidget(m_scroll->widget());
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(iconTitleRow(true, kSubmittedTitle, card));
    v->addSpacing(12);
    auto *body = new QLabel(card);
    setParagraph(body, kSubmittedBody, 1.6);
    v->addWidget(body);
    QLabel *reasonLabel = nullptr;
    QLabel *reason = nullptr;
    if (m_result->suspensionReason && !m_result->suspensionReason->isEmpty()) {
        v->addSpacing(12);
        reasonLabel = plainLabel(kReasonLabel, card);
        v->addWidget(reasonLabel);
        v->addSpacing(4);
        reason = plainLabel(*m_result->suspensionReason, card);
        reason->setObjectName(QStringLiteral("submittedReason"));
        v->addWidget(reason);
    }
    QLabel *at = nullptr;
    if (m_result->submittedAt) {
        v->addSpacing(12);
        at = plainLabel(submittedAtText(*m_result->submittedAt), card);
        at->setObjectName(QStringLiteral("submittedAt"));
        v->addWidget(at);
    }
    onThemeChanged(card, [body, reasonLabel, reason, at] {
        const VeltoColors &c = veltoColors();
        styleLabel(body, VeltoTextStyles::bodySm(), c.textSecondary);
        if (reasonLabel)
            styleLabel(reasonLabel, VeltoTextStyles::labelSm(), c.textTertiary);
        if (reason)
            styleLabel(reason, VeltoTextStyles::bodySm(), c.textSecondary);
        if (at)
            styleLabel(at, VeltoTextStyles::bodyXs(), c.textTertiary);
    });
    m_submitted = new VeltoQuietCard(card, std::nullopt, {}, m_scroll->widget());
    m_submitted->setObjectName(QStringLiteral("appealSubmitted"));
    // In the form's place: after the notice and its gap.
    m_column->insertWidget(m_column->indexOf(m_form), m_submitted);
    m_submitted->show();
    m_form->hide();
}

void AccountSuspendedScreen::render()
{
    const bool hasReason = m_reason && !m_reason->isEmpty();
    m_reasonBlock->setVisible(hasReason);
    if (hasReason)
        setParagraph(m_reasonText, *m_reason, 1.6);

    m_form->setVisible(!m_result);
    m_field->setEnabled(!m_submitting);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    const bool hasToken = !m_accessToken.isEmpty();
    m_submit->setEnabled(hasToken && !m_submitting);
    m_submit->setText(m_submitting ? QString() : kSubmitLabel);
    m_submitRing->setVisible(m_submitting);
    m_sessionLoading->setVisible(!hasToken && !m_submitting);
    emit stateChanged();
}

void AccountSuspendedScreen::enforceMaxLength()
{
    if (m_enforcing)
        return;
    const QString text = m_field->toPlainText();
    if (visibleLength(text) <= kMaxAppealLength)
        return;
    // Keep the first kMaxAppealLength characters: what was typed or pasted beyond them is dropped.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype cut = 0;
    while (count < kMaxAppealLength) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        cut = next;
        ++count;
    }
    const int cursorPos = m_field->textCursor().position();
    m_enforcing = true;
    m_field->setPlainText(text.left(cut));
    QTextCursor cursor = m_field->textCursor();
    cursor.setPosition(std::min<int>(cursorPos, int(cut)));
    m_field->setTextCursor(cursor);
    m_enforcing = false;
}

QString AccountSuspendedScreen::submittedAtText(const QDateTime &at)
{
    return kSubmittedAtPrefix + at.toLocalTime().date().toString(QStringLiteral("yyyy.MM.dd"));
}

int AccountSuspendedScreen::visibleLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace velto
