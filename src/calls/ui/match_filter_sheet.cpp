/*
 * Keeps an editable copy of the match filters: the constructor copies region, language, gender and
 * interests from the notifier into members, chip clicks change those members through tap, and
 * refresh sets every chip's checked state and spoken description from them. Chips come from fixed
 * static lists of codes and labels, are kept per group in m_chips and are found again by their
 * "code" property. "적용" turns the members into a MatchFilters through edited and saves it in a
 * detached coroutine; success emits applied, which showMatchFilterSheet turns into dismissing the
 * sheet, and failure shows a message under the chips.
 */
#include "calls/ui/match_filter_sheet.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/widget_support.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// Chip i goes to row i / 4, column i % 4: the sixth region chip (i = 5) lands in row 1, column 1,
// and the 16 interests fill four full rows.
constexpr int kChipsPerLine = 4;

bool korean() { return AppLocalizations::of().isKorean(); }

} // namespace

// Each single-choice group starts with an empty-code entry meaning no preference; edited turns
// that empty code into an unset optional.
const QList<MatchFilterSheet::Choice> &MatchFilterSheet::choices(Group group)
{
    static const QList<Choice> regions{{QString(), QStringLiteral("전체")},
                                       {QStringLiteral("KR"), QStringLiteral("한국")},
                                       {QStringLiteral("JP"), QStringLiteral("일본")},
                                       {QStringLiteral("US"), QStringLiteral("미국")},
                                       {QStringLiteral("TW"), QStringLiteral("대만")},
                                       {QStringLiteral("OTHER"), QStringLiteral("기타")}};
    static const QList<Choice> languages{{QString(), QStringLiteral("전체")},
                                         {QStringLiteral("ko"), QStringLiteral("한국어")},
                                         {QStringLiteral("en"), QStringLiteral("영어")},
                                         {QStringLiteral("ja"), QStringLiteral("일본어")},
                                         {QStringLiteral("zh"), QStringLiteral("중국어")}};
    static const QList<Choice> genders{{QString(), QStringLiteral("무관")},
                                       {QStringLiteral("M"), QStringLiteral("남성")},
                                       {QStringLiteral("F"), QStringLiteral("여성")}};
    // Every enumerator is handled; interest breaks out to the shared interests list, so every path
    // returns a list.
    switch (group) {
    case Group::region:
        return regions;
    case Group::language:
        return languages;
    case Group::gender:
        return genders;
    case Group::interest:
        break;
    }
    return interests();
}

const QList<MatchFilterSheet::Choice> &MatchFilterSheet::interests()
{
    // Here the code is the Korean word itself and the label its English text; interestLabel picks
    // between them.
    static const QList<Choice> list{
        {QStringLiteral("연애"), QStringLiteral("Romance")},    {QStringLiteral("우정"), QStringLiteral("Friendship")},
        {QStringLiteral("일상"), QStringLiteral("Daily life")}, {QStringLiteral("고민"), QStringLiteral("Worries")},
        {QStringLiteral("위로"), QStringLiteral("Comfort")},    {QStringLiteral("음악"), QStringLiteral("Music")},
        {QStringLiteral("독서"), QStringLiteral("Reading")},    {QStringLiteral("여행"), QStringLiteral("Travel")},
        {QStringLiteral("취미"), QStringLiteral("Hobbies")},    {QStringLiteral("운동"), QStringLiteral("Exercise")},
        {QStringLiteral("음식"), QStringLiteral("Food")},       {QStringLiteral("영화"), QStringLiteral("Movies")},
        {QStringLiteral("게임"), QStringLiteral("Games")},      {QStringLiteral("공부"), QStringLiteral("Study")},
        {QStringLiteral("자연"), QStringLiteral("Nature")},     {QStringLiteral("기타"), QStringLiteral("Other")},
    };
    return list;
}

QString MatchFilterSheet::interestLabel(const QString &key, bool isKorean)
{
    // Linear search over the 16 interests; "음악" with isKorean false gives "Music", and a key not
    // in the list falls through to the "기타"/"Other" fallback.
    for (const Choice &c : interests())
        if (c.code == key)
            return isKorean ? c.code : c.label;
    return isKorean ? QStringLiteral("기타") : QStringLiteral("Other");
}

MatchFilterSheet::MatchFilterSheet(MatchFiltersNotifier &filters, QWidget *parent) : QWidget(parent), m_filters(filters)
{
    setObjectName(QStringLiteral("MatchFilterSheet"));
    const MatchFilters &now = filters.value();
    // Unset optionals become empty strings, which equal the empty code of the "전체"/"무관" chips, so
    // those chips start checked.
    m_region = now.region.value_or(QString());
    m_language = now.language.value_or(QString());
    m_gender = now.gender.value_or(QString());
    // Only keys found in interests() and not already taken are copied, in their saved order, so a
    // duplicate or unknown saved key neither checks a chip nor goes back into a save.
    for (const QString &key : now.interests)
        if (!m_interests.contains(key) &&
            std::any_of(interests().begin(), interests().end(), [&](const Choice &c) { return c.code == key; }))
            m_interests << key;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(8);
    column->addWidget(
        themedLabel(QStringLiteral("매칭 필터"), this, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary));
    // The language is read once here; chip labels keep that language for the sheet's whole life.
    const bool ko = korean();
    // Captures column and ko by reference; it is only called within this constructor, while both
    // are alive.
    auto section = [&](Group group, const QString &title) {
        column->addWidget(themedLabel(title, this, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary));
        if (group == Group::interest)
            column->addWidget(themedLabel(ko ? QStringLiteral("매칭에 약하게 반영돼요 · 최대 5개")
                                             : QStringLiteral("Weighted lightly in matching · up to 5"),
                                          this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary));
        auto *grid = new QGridLayout;
        grid->setSpacing(6);
        const QList<Choice> &list = choices(group);
        for (int i = 0; i < list.size(); ++i) {
            const Choice &c = list.at(i);
            // Interest chips follow the app language; the other groups always show their Korean
            // label.
            const QString label = group == Group::interest ? interestLabel(c.code, ko) : c.label;
            auto *chip = new QPushButton(label, this);
            chip->setCheckable(true);
            chip->setAutoDefault(false);
            chip->setAccessibleName(label);
            setButtonVariant(chip, "tab");
            // The "code" property ties a chip back to its choice for chip() and refresh().
            chip->setProperty("code", c.code);
            // The lambda holds its own copy of the code, so it does not depend on the static list
            // entry.
            connect(chip, &QPushButton::clicked, this, [this, group, code = c.code] { tap(group, code); });
            grid->addWidget(chip, i / kChipsPerLine, i % kChipsPerLine);
            // Chips are stored under int(group), the key chip() and refresh() look them up by.
            m_chips[int(group)] << chip;
        }
        column->addLayout(grid);
    };
    section(Group::region, QStringLiteral("지역"));
    section(Group::language, QStringLiteral("언어"));
    section(Group::gender, QStringLiteral("성별"));
    section(Group::interest, ko ? QStringLiteral("관심사") : QStringLiteral("Interests"));
    // Hidden until a save fails; apply hides it again on each new attempt.
    m_failure = themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::danger);
    m_failure->setWordWrap(true);
    m_failure->hide();
    column->addWidget(m_failure);
    m_apply = new VeltoBusyButton(QStringLiteral("적용"), "filled", this);
    m_apply->setObjectName(QStringLiteral("filterApply"));
    m_apply->setAccessibleName(QStringLiteral("적용"));
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
    column->addWidget(m_apply);
    // Gives the chips their initial checked states from the copied filters.
    refresh();
}

// Returns null when no chip of that group carries the code.
QAbstractButton *MatchFilterSheet::chip(Group group, const QString &code) const
{
    for (QAbstractButton *b : m_chips.value(int(group)))
        if (b->property("code").toString() == code)
            return b;
    return nullptr;
}

void MatchFilterSheet::tap(Group group, const QString &code)
{
    // Single-choice groups replace their value, so clicking the chosen chip again keeps it chosen;
    // interests toggle, and a sixth pick while five are chosen is ignored.
    switch (group) {
    case Group::region:
        m_region = code;
        break;
    case Group::language:
        m_language = code;
        break;
    case Group::gender:
        m_gender = code;
        break;
    case Group::interest:
        if (m_interests.contains(code))
            m_interests.removeAll(code);
        else if (m_interests.size() < kMaxInterests)
            m_interests << code;
        break;
    }
    // Always needed because a checkable chip flips its own state on click; refresh puts it back to
    // the members, e.g. unchecking an ignored sixth interest or re-checking a region chip clicked
    // a second time.
    refresh();
}

void MatchFilterSheet::refresh()
{
    // Applies a per-group predicate to every chip of the group, setting both the checked state and
    // the "선택됨" description for screen readers.
    const auto mark = [this](Group group, auto selected) {
        for (QAbstractButton *b : m_chips.value(int(group))) {
            const bool on = selected(b->property("code").toString());
            b->setChecked(on);
            b->setAccessibleDescription(on ? QStringLiteral("선택됨") : QString());
        }
    };
    mark(Group::region, [this](const QString &c) { return c == m_region; });
    mark(Group::language, [this](const QString &c) { return c == m_language; });
    mark(Group::gender, [this](const QString &c) { return c == m_gender; });
    mark(Group::interest, [this](const QString &c) { return m_interests.contains(c); });
}

MatchFilters MatchFilterSheet::edited() const
{
    MatchFilters f;
    // Empty means no preference: region "" becomes nullopt, while "KR" stays "KR".
    const auto opt = [](const QString &v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    f.region = opt(m_region);
    f.language = opt(m_language);
    f.gender = opt(m_gender);
    f.interests = m_interests;
    // Read from the notifier at call time, so the sheet never changes the adult-content flag.
    f.allowAdultContent = m_filters.value().allowAdultContent;
    return f;
}

void MatchFilterSheet::apply()
{
    // The button turns busy and any earlier failure text is hidden before the save starts.
    m_apply->setBusy(true);
    m_failure->hide();
    // The coroutine receives a guarded pointer, the notifier's address and the filters by value,
    // so nothing it awaits reads the sheet; self is checked after the await because the sheet may
    // be gone by then.
    auto run = [](QPointer<MatchFilterSheet> self, MatchFiltersNotifier *filters, MatchFilters f) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            co_await filters->update(std::move(f));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            // On success the button stays busy; closing comes from the applied signal when the
            // sheet was opened through showMatchFilterSheet.
            emit self->applied();
            co_return;
        }
        // On failure the button is usable again, the message shows, and the exception is reported
        // under the same tag as the task.
        self->m_apply->setBusy(false);
        self->m_failure->setText(QStringLiteral("필터를 저장하지 못했습니다. 잠시 후 다시 시도해 주세요."));
        self->m_failure->show();
        reportUncaught(failure, QStringLiteral("match.filters"));
    };
    // detach starts the task without waiting for it; edited() is captured at the moment of the
    // click.
    detach(run(QPointer<MatchFilterSheet>(this), &m_filters, edited()), QStringLiteral("match.filters"));
}

VeltoBottomSheet *showMatchFilterSheet(QWidget *anchor, MatchFiltersNotifier &filters)
{
    // Created without a parent and handed to VeltoBottomSheet::open.
    auto *content = new MatchFilterSheet(filters);
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, QStringLiteral("매칭 필터"));
    // When open returns null no close hook is made and null is returned to the caller.
    if (sheet) {
        // The guard lets the applied handler skip dismissing a sheet that no longer exists.
        QPointer<VeltoBottomSheet> guard(sheet);
        QObject::connect(content, &MatchFilterSheet::applied, sheet, [guard] {
            if (guard)
                guard->dismiss();
        });
    }
    return sheet;
}

} // namespace velto
