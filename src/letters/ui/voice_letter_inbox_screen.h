#pragma once
// What the voice pool offers the listener now (at most one letter), fetched at the
// opening, on a pull and whenever the websocket says a letter was delivered; a
// fetch keeps what is shown until its answer arrives. A card opens the view.
#include "letters/voice_letters_api_service.h"

#include "letters/ui/letter_inbox_screen.h"
#include "letters/ui/letter_card_delegate.h"
#include "letters/ui/letter_list_model.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>

namespace velto {

class AppContainer;
class NavigatorModel;

class PoolVoiceLetterModel : public LetterListModel<PoolVoiceLetter> {
public:
    enum Role { LetterRole = kRecordRole };
    using LetterListModel::LetterListModel;

protected:
    QVariant roleData(const PoolVoiceLetter &letter, int role) const override;
};

// An 80-high card with an accent bar on its leading edge: the microphone and the
// handle, "음성 편지 · m:ss", and the deadline note.
class PoolVoiceLetterDelegate : public LetterCardDelegate {
    Q_OBJECT
public:
    using LetterCardDelegate::LetterCardDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class VoiceLetterInboxScreen : public LetterInboxScreen {
    Q_OBJECT
public:
    VoiceLetterInboxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);

    PoolVoiceLetterModel *model() const { return m_model; }
    void open(const QModelIndex &index) override;

protected:
    // What is shown stays until the answer is in.
    QCoro::Task<> fetch() override;

private:
    std::shared_ptr<VoiceLettersApiService> m_api;
    PoolVoiceLetterModel *m_model;
};

} // namespace velto
