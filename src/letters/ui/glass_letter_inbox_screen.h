#pragma once
// The glass letters the pool offers now, fetched afresh at every opening and on a
// pull; an unread letter's preview is masked. A letter opens in the view screen.
#include "letters/glass_letters_api_service.h"

#include "letters/ui/letter_inbox_screen.h"
#include "letters/ui/letter_card_delegate.h"
#include "letters/ui/letter_list_model.h"

#include <QWidget>
#include <QCoroTask>
#include <memory>

namespace velto {

class AppContainer;
class NavigatorModel;

class PoolLetterModel : public LetterListModel<PoolLetter> {
public:
    enum Role { LetterRole = kRecordRole };
    using LetterListModel::LetterListModel;

protected:
    QVariant roleData(const PoolLetter &letter, int role) const override;
};

// An 80-high card: the handle, the body (masked when unread) and the deadline note;
// an unread letter has a gold stripe along its leading edge.
class PoolLetterDelegate : public LetterCardDelegate {
    Q_OBJECT
public:
    using LetterCardDelegate::LetterCardDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class GlassLetterInboxScreen : public LetterInboxScreen {
    Q_OBJECT
public:
    GlassLetterInboxScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);

    PoolLetterModel *model() const { return m_model; }
    void open(const QModelIndex &index) override;

protected:
    QCoro::Task<> fetch() override;

private:
    std::shared_ptr<GlassLettersApiService> m_api;
    PoolLetterModel *m_model;
};

} // namespace velto
