#pragma once
// What the voice pool offers the listener now (at most one letter), fetched at the
// opening, on a pull and whenever the websocket says a letter was delivered; a
// fetch keeps what is shown until its answer arrives. A card opens the view.
#include "letters/voice_letters_api_service.h"

#include "letters/ui/letter_list_model.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QListView;
class QStackedWidget;

namespace velto {

class AppContainer;
class NavigatorModel;
class VeltoPullToRefresh;

class PoolVoiceLetterModel : public LetterListModel<PoolVoiceLetter> {
public:
    enum Role { LetterRole = kRecordRole };
    using LetterListModel::LetterListModel;

protected:
    QVariant roleData(const PoolVoiceLetter &letter, int role) const override;
};

// An 80-high card with an accent bar on its leading edge: the microphone and the
// handle, "음성 편지 · m:ss", and the deadline note.
class PoolVoiceLetterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 80;
    static constexpr int kGap = 12;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class VoiceLetterInboxScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };

    VoiceLetterInboxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);

    View view() const { return m_view; }
    QListView *list() const { return m_list; }
    PoolVoiceLetterModel *model() const { return m_model; }
    VeltoPullToRefresh *pull() const { return m_pull; }
    void open(const QModelIndex &index);
    // Fetches the pool again; what is shown stays until the answer is in.
    QCoro::Task<> reload();

private:
    static QCoro::Task<> fetch(QPointer<VoiceLetterInboxScreen> self, std::shared_ptr<VoiceLettersApiService> api);
    void showView(View view);

    NavigatorModel &m_nav;
    std::shared_ptr<VoiceLettersApiService> m_api;
    View m_view = View::Loading;
    QStackedWidget *m_stack;
    QListView *m_list;
    PoolVoiceLetterModel *m_model;
    VeltoPullToRefresh *m_pull;
};

} // namespace velto
