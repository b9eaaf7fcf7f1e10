/*
 * Builds the settings page as one scrolling column of titled groups and keeps a few of its rows in
 * step with app-wide providers. The constructor first creates the scroll page, whose content
 * widget and column every later addGroup call fills. Then the builders create rows through addRow,
 * which records each one in m_rows for row() and rowTitles(), and hand them to addGroup, which
 * records the group title in m_groups. wireSignals comes last: it subscribes to the session, age
 * and match-filter providers and runs the refresh methods, which need the account row, the adult
 * switch and the read options to exist already. The slow actions, the adult switch and account
 * deletion, run as detached coroutines that hold a QPointer and check it after each await.
 */
#include "profile/ui/settings_screen.h"

#include "calls/call_providers.h"
#include "calls/match_filters.h"
#include "core/colorblind_mode.h"
#include "core/core_providers.h"
#include "foundation/failure_reporter.h"
#include "foundation/task_helper.h"
#include "profile/profile_texts.h"
#include "profile/ui/about_screen.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/korean_particles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/calm_page_transition.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// A dialog with a title, some content and one "닫기" button; window-modal, it
// deletes itself when closed.
class InfoDialog : public QDialog {
public:
    // The dialog is parented to the anchor's window, so it is modal over that window only. With a
    // null anchor it becomes a top-level dialog.
    InfoDialog(QWidget *anchor, const QString &objectName, const QString &title, QWidget *content)
        : QDialog(anchor ? anchor->window() : nullptr)
    {
        setObjectName(objectName);
        // Callers create the dialog with new and call open() without keeping the pointer, so this
        // attribute is what frees it once it closes.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        setWindowTitle(title);
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(24, 20, 24, 16);
        v->setSpacing(12);
        v->addWidget(themedLabel(title, this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
        // Callers build the content without a parent. Reparenting here makes the dialog own it, so
        // the content is deleted along with the dialog.
        content->setParent(this);
        v->addWidget(content);
        auto *close = new QPushButton(ptext::close, this);
        close->setObjectName(QStringLiteral("closeButton"));
        close->setAccessibleName(ptext::close);
        setButtonVariant(close, "text");
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        v->addWidget(close, 0, Qt::AlignRight);
        // The close button starts with focus, so Enter or Space dismisses the dialog at once.
        close->setFocus();
        // If the screen that opened the dialog is destroyed, reject() closes the dialog, and
        // WA_DeleteOnClose then deletes it.
        if (anchor)
            connect(anchor, &QObject::destroyed, this, &QDialog::reject);
    }
};

// A label and a value on one line, the value in the monospace font.
QWidget *dialogRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(themedLabel(label, row, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
    // The stretch pushes the value to the right edge, away from the label.
    h->addStretch(1);
    QLabel *v = themedLabel(value, row, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    // Only the point size is copied from the themed label, so the monospace value keeps the same
    // size as the body text style.
    QFont mono(QStringLiteral("FiraCode"));
    mono.setPointSizeF(v->font().pointSizeF());
    v->setFont(mono);
    v->setObjectName(QStringLiteral("dialogValue"));
    h->addWidget(v);
    return row;
}

// One read-receipt choice: a radio circle, the title and the description.
class ReadOption : public QWidget {
public:
    // The left margin of 48 leaves room for the radio circle that paintEvent draws centred at x=26
    // with radius 9. StrongFocus lets Tab reach each option, so the keyboard can choose one as
    // well as the mouse.
    ReadOption(const QString &title, const QString &description, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(48, 12, 16, 12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = themedLabel(title, this, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
        texts->addWidget(m_title);
        texts->addWidget(themedLabel(description, this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        h->addLayout(texts, 1);
        markAccessibleButton(this, title);
        setAccessibleDescription(description);
    }
    // The weight change and the ", 선택됨" suffix on the accessible name carry the selected state
    // without relying on colour. A screen reader therefore hears "title, 선택됨" for the chosen
    // option.
    void setSelected(bool selected)
    {
        m_selected = selected;
        // A dynamic property, so code that reads properties by name can also see the state.
        setProperty("selected", selected);
        QFont f = m_title->font();
        f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        m_title->setFont(f);
        setAccessibleName(m_title->text() + (selected ? QStringLiteral(", 선택됨") : QString()));
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VeltoColors &c = veltoColors();
        // The focus highlight is the primary text colour at alpha 18 over the whole row, which
        // gives a faint tint that follows the theme.
        if (hasFocus()) {
            QColor ink = c.textPrimary;
            ink.setAlpha(18);
            p.fillRect(rect(), ink);
        }
        const QPointF centre(26, height() / 2.0);
        p.setBrush(Qt::NoBrush);
        // Selected: a 2 px accent ring around a filled accent dot of radius 5. Unselected: a 1 px
        // ring in the border colour and no dot.
        p.setPen(QPen(m_selected ? c.accent : c.border, m_selected ? 2 : 1));
        p.drawEllipse(centre, 9, 9);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawEllipse(centre, 5, 5);
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The press must also be released inside the row, so dragging off it cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Space, Return and Enter activate the option. Any other key goes on to QWidget, so Tab
        // navigation still works.
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> m_onTap;
    QLabel *m_title;
    bool m_selected = false;
};

} // namespace

// An optional fractional-seconds ISO form is tried first, then plain ISO. If both fail, or no
// value was given, the fallback text is returned.
QString SettingsScreen::deletionDateText(const std::optional<QString> &scheduledAt, const QTimeZone &zone)
{
    if (scheduledAt) {
        QDateTime at = QDateTime::fromString(*scheduledAt, Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime::fromString(*scheduledAt, Qt::ISODate);
        if (at.isValid()) {
            // The date is taken after converting to the zone, so a time late in the UTC day can
            // show as the next day in a zone ahead of UTC.
            const QDate day = at.toTimeZone(zone).date();
            // Month and day are zero-padded to two digits, so month 3 becomes "03".
            return QStringLiteral("%1.%2.%3")
                .arg(day.year())
                .arg(day.month(), 2, 10, QLatin1Char('0'))
                .arg(day.day(), 2, 10, QLatin1Char('0'));
        }
    }
    return ptext::deletionFallbackDate;
}

QString SettingsScreen::truncateId(const QString &text)
{
    // size() counts UTF-16 units. An 8-unit id is returned unchanged, while a 12-unit id becomes
    // its first 8 units plus "…", 9 characters in all.
    return text.size() > 8 ? text.left(8) + QStringLiteral("…") : text;
}

// The order here matters. The stretch added after the groups keeps them packed at the top of the
// column.
SettingsScreen::SettingsScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent)
    : QWidget(parent), m_c(container), m_nav(navigator)
{
    setObjectName(QStringLiteral("SettingsScreen"));
    QScrollArea *scroll = buildPage();
    buildAccountGroups();
    buildReadReceiptGroup();
    buildDeviceGroups();
    buildInfoGroups();
    m_column->addStretch(1);
    // The page background is repainted on every theme change so it follows the current palette.
    onThemeChanged(this, [this, scroll] { paintPageBackground(this, scroll, veltoColors().background); });
    wireSignals();
}

QScrollArea *SettingsScreen::buildPage()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The back action is chosen once, at construction. It pops when the navigator has something to
    // pop and otherwise goes to "/profile".
    outer->addWidget(pageBar(this, ptext::settingsTitle,
                             m_nav.canPop() ? std::function<void()>([this] { m_nav.pop(); })
                                            : std::function<void()>([this] { m_nav.go(QStringLiteral("/profile")); })));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The page goes into its place while still empty: moving it there filled would
    // restyle and lay out every row again before the first frame.
    outer->addWidget(new CalmPageTransition(scroll, this), 1);
    // The content widget has no parent until setWidget hands it to the scroll area, which then
    // owns it.
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 16, 16, 32);
    m_column->setSpacing(24);
    scroll->setWidget(m_content);
    return scroll;
}

std::function<void()> SettingsScreen::pushTo(const QString &location)
{
    // Captures this, so the returned callback must not outlive the screen.
    return [this, location] { m_nav.push(location); };
}

void SettingsScreen::addGroup(const QString &title, const QList<QWidget *> &rows)
{
    auto *box = new QWidget(m_content);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // A group with an empty title gets no label, but its empty title is still added to m_groups,
    // so groupTitles() includes an empty entry for the deletion group.
    if (!title.isEmpty())
        v->addWidget(groupLabel(title, box));
    auto *card = new RowsCard(box);
    for (QWidget *r : rows)
        card->addRow(r);
    v->addWidget(card);
    m_column->addWidget(box);
    m_groups << title;
}

TileRow *SettingsScreen::addRow(VeltoGlyph icon, const QString &title, const QString &subtitle,
                                std::function<void()> tap)
{
    auto *r = new TileRow(icon, title, subtitle, std::move(tap));
    // m_rows keeps creation order, which is the order row() searches and rowTitles() reports.
    m_rows << r;
    return r;
}

TileRow *SettingsScreen::addComingSoonRow(VeltoGlyph icon, const QString &title, const QString &subtitle)
{
    // A coming-soon row has no tap action, is muted and shows the "coming soon" tag as its
    // trailing widget.
    auto *r = new TileRow(icon, title, subtitle, {});
    r->setMuted(true);
    auto *tag = themedLabel(ptext::comingSoon, r, VeltoTextStyles::labelSm(), &VeltoColors::textDisabled);
    r->setTrailing(tag);
    m_rows << r;
    return r;
}

void SettingsScreen::buildAccountGroups()
{
    const bool korean = AppLocalizations::of().isKorean();
    // 계정
    m_accountRow = addRow(VeltoGlyph::Person, ptext::accountInfo, ptext::accountLoading, {});
    addGroup(QStringLiteral("계정"),
             {addRow(VeltoGlyph::Restore, QStringLiteral("계정 복구"), QStringLiteral("복구키 설정 · 확인"),
                     pushTo(QStringLiteral("/profile/settings/recovery"))),
              addRow(VeltoGlyph::Devices, QStringLiteral("연결된 기기"), QStringLiteral("현재 로그인된 기기 목록"),
                     pushTo(QStringLiteral("/profile/settings/devices"))),
              addRow(VeltoGlyph::Dialpad, ptext::numbersTitle, ptext::numbersSubtitle,
                     [this] {
                         // The space is read when the row is tapped, not when it is built, so a
                         // later switch to Work still opens the work numbers page.
                         const bool work = activeSpaceProvider(m_c).value() == VeltoSpace::Work;
                         m_nav.push(work ? QStringLiteral("/profile/numbers?space=work")
                                         : QStringLiteral("/profile/numbers"));
                     }),
              m_accountRow});
    // 개인정보 · 데이터
    addGroup(QStringLiteral("개인정보 · 데이터"),
             {addRow(VeltoGlyph::FactCheck, QStringLiteral("동의 관리"), QStringLiteral("동의 항목 · 버전 · 철회"),
                     pushTo(QStringLiteral("/consents"))),
              addRow(VeltoGlyph::Download, QStringLiteral("내 데이터 내보내기"),
                     QStringLiteral("보관 중인 내 데이터 열람 (PIPA)"), pushTo(QStringLiteral("/data-export"))),
              addRow(VeltoGlyph::Bookmark, QStringLiteral("저장된 메시지"), QStringLiteral("나에게만 보이는 메모"),
                     pushTo(QStringLiteral("/notes")))});
    // 랜덤 매칭
    m_adultRow =
        addRow(VeltoGlyph::Lock, korean ? QStringLiteral("성인 콘텐츠 허용") : QStringLiteral("Allow adult content"),
               QString(), {});
    m_adultSwitch = new ToggleSwitch(QString(), m_adultRow);
    m_adultSwitch->setObjectName(QStringLiteral("adultSwitch"));
    m_adultRow->setTrailing(m_adultSwitch);
    // Each user toggle starts a detached update. refreshAdult sets the switch inside a
    // QSignalBlocker, so syncing the switch from the provider does not reach this handler.
    connect(m_adultSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        detach(runAdult(QPointer<SettingsScreen>(this), on), QStringLiteral("settings.adult"));
    });
    addGroup(korean ? QStringLiteral("랜덤 매칭") : QStringLiteral("Random match"), {m_adultRow});
    // 지갑
    addGroup(QStringLiteral("지갑"),
             {addRow(VeltoGlyph::Wallet, QStringLiteral("코인 지갑"), QStringLiteral("비수탁 · 키는 이 기기에만"),
                     pushTo(QStringLiteral("/wallet")))});
}

void SettingsScreen::buildReadReceiptGroup()
{
    // 읽음 표시
    {
        struct Option {
            ReadReceiptMode mode;
            QString title;
            QString description;
        };
        // readReceiptOption() and refreshReadReceipts() index m_readOptions by int(mode). This
        // list must therefore stay in the enum's order, Ghost, Ambient, Transparent, or the wrong
        // option would show as selected.
        const QList<Option> options{
            {ReadReceiptMode::Ghost, QStringLiteral("유령 (Ghost)"),
             QStringLiteral(
                 "읽음 표시를 보내지 않습니다. 상대방은 전달만 확인됩니다. (당신도 상대방의 읽음을 볼 수 없습니다.)")},
            {ReadReceiptMode::Ambient, QStringLiteral("상호 (Ambient) — 기본값"),
             QStringLiteral("서로 동의한 경우에만 읽음이 표시됩니다. 일방적인 감시 없음. (대칭 원칙)")},
            {ReadReceiptMode::Transparent, QStringLiteral("투명 (Transparent)"),
             QStringLiteral("항상 읽음 표시가 표시됩니다.")},
        };
        QList<QWidget *> optionWidgets;
        for (const Option &o : options) {
            // The mode is copied out of the loop variable so each lambda captures its own value.
            const ReadReceiptMode mode = o.mode;
            auto *w = new ReadOption(
                o.title, o.description, [this, mode] { chooseReadReceipt(mode); }, m_content);
            m_readOptions << w;
            optionWidgets << w;
        }
        addGroup(QStringLiteral("읽음 표시"), optionWidgets);
    }
}

void SettingsScreen::buildDeviceGroups()
{
    // 접근성
    {
        TileRow *r = addRow(VeltoGlyph::Contrast, QStringLiteral("색약 모드"),
                            QStringLiteral("색상에만 의존하지 않는 안전 표시 · 색약 친화 팔레트"), {});
        m_colorblind = new ToggleSwitch(QStringLiteral("색약 모드"), r);
        // The switch starts from the stored mode. User toggles write to the provider, and the
        // provider's own changes come back through the connection below.
        m_colorblind->setChecked(colorblindModeProvider(m_c).value());
        r->setTrailing(m_colorblind);
        connect(m_colorblind, &QAbstractButton::toggled, this,
                [this](bool on) { colorblindModeProvider(m_c).set(on); });
        connect(&colorblindModeProvider(m_c), &ColorblindModeNotifier::changed, m_colorblind, [this](bool on) {
            // The blocker keeps setChecked from firing toggled, which would otherwise write the
            // same value back to the provider.
            QSignalBlocker block(m_colorblind);
            m_colorblind->setChecked(on);
        });
        addGroup(QStringLiteral("접근성"), {r});
    }
    // 알림 및 집중
    addGroup(QStringLiteral("알림 및 집중"),
             {addRow(VeltoGlyph::Bell, QStringLiteral("집중 시간"), QStringLiteral("집중 시간 중 알림을 조용하게"),
                     pushTo(QStringLiteral("/profile/settings/focus"))),
              addRow(VeltoGlyph::Person, QStringLiteral("항상 울리는 연락처"),
                     QStringLiteral("가족처럼 언제나 연결되는 사람들."),
                     pushTo(QStringLiteral("/profile/settings/focus")))});
    // 가족 안심
    addGroup(
        QStringLiteral("가족 안심"),
        {addRow(VeltoGlyph::Heart, QStringLiteral("가족 대시보드"), QStringLiteral("가족 연결 상태 (위치·내용 없음)"),
                pushTo(QStringLiteral("/profile/family"))),
         addComingSoonRow(VeltoGlyph::BellRinging, QStringLiteral("SOS 알림"), QStringLiteral("가족에게 긴급 알림"))});
    // 공간
    addGroup(QStringLiteral("공간"),
             {addRow(VeltoGlyph::Swap, QStringLiteral("Life / Work 공간 전환"), QStringLiteral("업무·개인 신원 분리"),
                     pushTo(QStringLiteral("/profile/space-switch")))});
}

void SettingsScreen::buildInfoGroups()
{
    // 개인정보 고급 설정
    addGroup(QStringLiteral("개인정보 고급 설정"),
             {addRow(VeltoGlyph::Info, QStringLiteral("연결 정보 보기"), QStringLiteral("이 연결의 상태 확인"),
                     pushTo(QStringLiteral("/profile/trust-panel"))),
              addRow(VeltoGlyph::CallVoice, QStringLiteral("발신자 확인"), QStringLiteral("발신자 확인 방식 미리보기"),
                     pushTo(QStringLiteral("/profile/call-seal-demo")))});
    // 정보
    addGroup(QStringLiteral("정보"), {addComingSoonRow(VeltoGlyph::Leaf, QStringLiteral("Warrant Canary"),
                                                       QStringLiteral("법적 명령 수신 여부 공개")),
                                      addRow(VeltoGlyph::Info, QStringLiteral("VELTO 정보"),
                                             QStringLiteral("버전, 오픈소스, 재현 빌드"), [this] {
                                                 // The factory captures the container and navigator
                                                 // rather than this, so it does not depend on the
                                                 // settings screen when the page is built. The key
                                                 // lets the About page's back action close exactly
                                                 // that page.
                                                 AppContainer *c = &m_c;
                                                 NavigatorModel *nav = &m_nav;
                                                 nav->pushPage([c, nav](quint64 key) {
                                                     AboutScreen::Options options;
                                                     options.onBack = [nav, key] { nav->closePage(key); };
                                                     return new AboutScreen(*c, options);
                                                 });
                                             })});
    // (no title): account deletion
    {
        TileRow *r = addRow(VeltoGlyph::Logout, ptext::deletionTitle, QStringLiteral("모든 데이터 삭제 (7일 유예)"),
                            [this] { requestDeletion(); });
        // The title and the icon both use the danger colour, which sets this row apart from the
        // rest.
        r->setTitleColor(&VeltoColors::danger);
        r->iconView()->set(VeltoGlyph::Logout, [] { return veltoColors().danger; });
        addGroup(QString(), {r});
    }
}

void SettingsScreen::wireSignals()
{
    AsyncProvider<std::optional<AuthSession>> &session = activeAuthSessionProvider(m_c);
    connect(&session, &ChangeNotifier::changed, this, &SettingsScreen::refreshAccount);
    AsyncProvider<bool> &age = myAgeVerified18Provider(m_c);
    connect(&age, &ChangeNotifier::changed, this, &SettingsScreen::refreshAdult);
    connect(&matchFiltersProvider(m_c), &ChangeNotifier::changed, this, &SettingsScreen::refreshAdult);
    // The read-receipt mode is read once here, with no subscription. After this, only
    // chooseReadReceipt updates the shown option.
    m_readMode = readReceiptModeProvider(m_c).value();
    // The initial refreshes fill in the account, adult and read-receipt rows before any provider
    // change arrives.
    refreshAccount();
    refreshAdult();
    refreshReadReceipts();
}

TileRow *SettingsScreen::row(const QString &title) const
{
    // A linear search by displayed title that returns the first match. Two rows share a route but
    // not a title, so titles select a row uniquely here.
    for (TileRow *r : m_rows)
        if (r->titleLabel()->text() == title)
            return r;
    return nullptr;
}

QStringList SettingsScreen::rowTitles() const
{
    QStringList out;
    for (TileRow *r : m_rows)
        out << r->titleLabel()->text();
    return out;
}

QStringList SettingsScreen::groupTitles() const { return m_groups; }

// QList::value returns nullptr for an index outside the list.
QWidget *SettingsScreen::readReceiptOption(ReadReceiptMode mode) const { return m_readOptions.value(int(mode)); }

void SettingsScreen::refreshAccount()
{
    const AsyncValue<std::optional<AuthSession>> &session = activeAuthSessionProvider(m_c).value();
    // While the session is loading, the tap is cleared, so the dialog cannot open on partial data.
    if (session.isLoading()) {
        m_accountRow->setOnTap({});
        m_accountRow->setSubtitle(ptext::accountLoading);
        m_accountRow->setMuted(true);
        return;
    }
    // The error check comes first, so session.value is dereferenced only once the session has
    // loaded without error. This branch leaves the existing tap in place, and showAccountDialog
    // re-checks the session and returns when there is none.
    if (session.hasError() || !session.value->has_value()) {
        m_accountRow->setMuted(true);
        m_accountRow->setSubtitle(ptext::noSession);
        return;
    }
    m_accountRow->setMuted(false);
    m_accountRow->setSubtitle(ptext::accountIdPrefix + truncateId((*session.value)->accountId));
    m_accountRow->setOnTap([this] { showAccountDialog(); });
}

void SettingsScreen::showAccountDialog()
{
    const AsyncValue<std::optional<AuthSession>> &session = activeAuthSessionProvider(m_c).value();
    // The session is read again at tap time rather than captured, so the dialog always shows the
    // current session.
    if (!session.hasValue() || !session.value->has_value())
        return;
    const AuthSession s = **session.value;
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(dialogRow(ptext::accountId, truncateId(s.accountId), content));
    v->addWidget(dialogRow(ptext::spaceId, truncateId(s.spaceId), content));
    v->addWidget(themedLabel(ptext::accountIdNote, content, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
    (new InfoDialog(this, QStringLiteral("accountDialog"), ptext::accountInfo, content))->open();
}

void SettingsScreen::refreshAdult()
{
    const bool korean = AppLocalizations::of().isKorean();
    const AsyncValue<bool> &age = myAgeVerified18Provider(m_c).value();
    // A loading or failed age check counts as unverified.
    const bool verified = age.hasValue() && *age.value;
    // The switch shows on only when the account is verified and the stored filter allows adult
    // content. An unverified account therefore sees it off even if the filter is set.
    const bool shown = verified && matchFiltersProvider(m_c).value().allowAdultContent;
    {
        QSignalBlocker block(m_adultSwitch);
        m_adultSwitch->setChecked(shown);
    }
    // Disabled while unverified, and also while an update is in flight, so a second toggle cannot
    // start a second update.
    m_adultSwitch->setEnabled(verified && !m_adultBusy);
    m_adultSwitch->setAccessibleName((korean ? QStringLiteral("랜덤 매칭 성인 콘텐츠 허용, ")
                                             : QStringLiteral("Allow adult content in random match, ")) +
                                     (shown ? QStringLiteral("켜짐") : QStringLiteral("꺼짐")));
    m_adultRow->setSubtitle(
        verified
            ? (korean ? QStringLiteral("기본은 꺼짐이에요. 이건 선호 설정이지 안전 보장이 아니에요 — ") +
                            withKoreanParticle(kProductName, KoreanParticle::Topic) +
                            QStringLiteral(" 콘텐츠를 검열하지 않아요. 신고와 차단은 언제든 가능해요.")
                      : QStringLiteral("Off by default. This is a preference, not a guarantee — VELTO doesn't scan "
                                       "content. Report and block are always available."))
            : (korean ? QStringLiteral("본인인증이 필요해요") : QStringLiteral("Requires age verification")));
    m_adultRow->iconView()->set(verified ? VeltoGlyph::Explicit : VeltoGlyph::Lock,
                                [] { return veltoColors().textPrimary; });
    m_adultRow->setTitleColor(verified ? &VeltoColors::textPrimary : &VeltoColors::textTertiary);
    // Once verified, the row itself does nothing and only the switch acts. Unverified, tapping the
    // row explains why the switch is locked.
    if (verified)
        m_adultRow->setOnTap({});
    else
        m_adultRow->setOnTap([this] { showLockedDialog(); });
    m_adultRow->setChevron(false);
}

void SettingsScreen::showLockedDialog()
{
    const bool korean = AppLocalizations::of().isKorean();
    auto *content =
        themedLabel(korean ? QStringLiteral("성인 인증(만 18세 이상)된 계정만 켤 수 있어요. 프로필에서 먼저 "
                                            "본인인증을 완료해 주세요.")
                           : QStringLiteral("Only age-verified (18+) accounts can turn this on. Verify your "
                                            "age in your profile first."),
                    nullptr, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary);
    (new InfoDialog(this, QStringLiteral("lockedDialog"),
                    korean ? QStringLiteral("본인인증이 필요합니다") : QStringLiteral("Age verification required"),
                    content))
        ->open();
}

QCoro::Task<> SettingsScreen::runAdult(QPointer<SettingsScreen> self, bool on)
{
    MatchFiltersNotifier &filters = matchFiltersProvider(self->m_c);
    QPointer<MatchFiltersNotifier> guard(&filters);
    // Setting busy and refreshing disables the switch before the first await. self is used here
    // without a check because the caller has just built it from this.
    self->m_adultBusy = true;
    self->refreshAdult();
    bool ok = true;
    try {
        co_await filters.update(filters.value().copyWith(on));
    } catch (...) {
        ok = false;
    }
    // The screen may have been closed during the await, and then nothing more is touched.
    if (!self)
        co_return;
    self->m_adultBusy = false;
    // This refresh resyncs the switch with the stored filter. If the update failed and the stored
    // value did not change, the switch returns to its previous position.
    self->refreshAdult();
    if (!ok)
        VeltoToast::show(self.data(), ptext::adultFailed);
}

void SettingsScreen::chooseReadReceipt(ReadReceiptMode mode)
{
    // The provider is written first, then the local mirror, because wireSignals does not subscribe
    // to this provider.
    readReceiptModeProvider(m_c).choose(mode);
    m_readMode = mode;
    refreshReadReceipts();
}

void SettingsScreen::refreshReadReceipts()
{
    // The option at index int(m_readMode) is selected and every other option is cleared.
    for (int i = 0; i < m_readOptions.size(); ++i)
        static_cast<ReadOption *>(m_readOptions[i])->setSelected(i == int(m_readMode));
}

void SettingsScreen::requestDeletion()
{
    // The tag equals kDeletionTag, so the detached task and the failure reports share a name.
    detach(runDeletion(QPointer<SettingsScreen>(this)), QStringLiteral("settings.account_deletion"));
}

QCoro::Task<> SettingsScreen::runDeletion(QPointer<SettingsScreen> self)
{
    const bool yes = co_await VeltoAlertDialog::askMessage(
        self.data(), ptext::deletionTitle, ptext::deletionLine1 + QStringLiteral("\n") + ptext::deletionLine2,
        ptext::cancel, ptext::deletionAction, VeltoAlertDialog::Tone::Danger);
    // Cancel, or a screen closed while the question was open, ends the task with no request sent.
    if (!self || !yes)
        co_return;
    // The container is reached through a raw pointer from here on, so the later steps do not go
    // through self, which may be gone after any await.
    AppContainer *c = &self->m_c;
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(*c);
    QString text;
    // The request, the date text, clearing the session and reloading the session provider share
    // one try. A throw from any of them, even after the server accepted the request, is reported
    // and shows the failure text.
    try {
        const std::shared_ptr<VeltoApiClient> api = apiClientProvider(*c);
        const AccountDeletionResponse response = co_await api->requestAccountDeletion();
        // The date is shown in the device's system time zone.
        const QString date = deletionDateText(response.deletionScheduledAt, QTimeZone::systemTimeZone());
        const std::shared_ptr<AuthService> auth = authServiceProvider(*c);
        co_await auth->clearSession();
        sessionProvider(*c).reload();
        text = date + ptext::deletionScheduledSuffix;
    } catch (...) {
        reporter->report(std::current_exception(), {}, kDeletionTag);
        text = ptext::deletionFailed;
    }
    // The toast is shown only if the screen still exists once the awaits finish.
    if (self)
        VeltoToast::show(self.data(), text);
}

} // namespace velto
