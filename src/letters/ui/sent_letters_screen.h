#pragma once
// The box of the letters the account has sent: its glass and voice letters merged
// into one list, newest first, with a filter for all, text or voice letters. A
// letter still afloat opens its waiting screen, an answered one the conversation
// its answer opened; a gone one only says so. Daily thoughts are not listed.
#include "letters/glass_letters_api_service.h"
#include "letters/voice_letters_api_service.h"

#include "letters/ui/letter_card_delegate.h"
#include "letters/ui/letter_list_model.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QButtonGroup;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velto {

class AppContainer;
class NavigatorModel;
class VeltoPullToRefresh;

enum class LetterKind { glass, voice };
enum class SentStatus { waiting, replied, gone };
enum class SentFilter { all, glass, voice };

// One entry of the box.
struct SentLetter {
    LetterKind kind = LetterKind::glass;
    SentStatus status = SentStatus::waiting;
    QString preview;
    QString createdAt;
    std::optional<QString> conversationId;
    std::optional<GlassLetter> glassLetter;
    std::optional<VoiceLetter> voiceLetter;

    static SentLetter fromGlass(const GlassLetter &letter);
    static SentLetter fromVoice(const VoiceLetter &letter);
};

// The glass letters in the order received, then the voice letters, sorted by their
// stamps as text, newest first; entries without a stamp come last. Equal stamps
// keep that order.
QList<SentLetter> mergeSentLetters(const QList<GlassLetter> &glass, const QList<VoiceLetter> &voice);
QList<SentLetter> filterSentLetters(const QList<SentLetter> &letters, SentFilter filter);

class SentLetterModel : public LetterListModel<SentLetter> {
public:
    enum Role { StatusRole = kRecordRole + 1, KindRole };
    using LetterListModel::LetterListModel;

protected:
    QVariant roleData(const SentLetter &letter, int role) const override;
};

// An 80-high card: the kind's icon, the preview on one line (muted once gone) and
// the status pill under it.
class SentLetterDelegate : public LetterCardDelegate {
    Q_OBJECT
public:
    using LetterCardDelegate::LetterCardDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class SentLettersScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };

    SentLettersScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);

    View view() const { return m_view; }
    SentFilter filter() const { return m_filter; }
    void setFilter(SentFilter filter);
    QPushButton *segment(SentFilter filter) const;
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *composeButton() const { return m_compose; }
    QListView *list() const { return m_list; }
    SentLetterModel *model() const { return m_model; }
    VeltoPullToRefresh *pull() const { return m_pull; }
    // Every letter loaded, before the filter.
    const QList<SentLetter> &letters() const { return m_letters; }
    void open(const QModelIndex &index);
    // Loads the box again; what is shown stays until the answer is in.
    QCoro::Task<> reload();

private:
    static QCoro::Task<> load(QPointer<SentLettersScreen> self, std::shared_ptr<GlassLettersApiService> glass,
                              std::shared_ptr<VoiceLettersApiService> voice);
    void showView(View view);
    void applyFilter();

    NavigatorModel &m_nav;
    std::shared_ptr<GlassLettersApiService> m_glass;
    std::shared_ptr<VoiceLettersApiService> m_voice;
    QList<SentLetter> m_letters;
    SentFilter m_filter = SentFilter::all;
    View m_view = View::Loading;
    bool m_faded = false;
    QButtonGroup *m_segments;
    QStackedWidget *m_stack;
    QListView *m_list;
    SentLetterModel *m_model;
    VeltoPullToRefresh *m_pull;
    QPushButton *m_retry;
    QPushButton *m_compose;
};

} // namespace velto
