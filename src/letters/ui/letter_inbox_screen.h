#pragma once
// What the glass and voice inboxes share: a header, then one of a skeleton while the
// pool is first fetched, a failure line, an empty note, or the list of letters with a
// pull that fetches the pool again. A card opens the letter.
#include "letters/ui/letter_list_model.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QAbstractItemDelegate;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class VeltoPullToRefresh;

class LetterInboxScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };

    View view() const { return m_view; }
    QListView *list() const { return m_list; }
    VeltoPullToRefresh *pull() const { return m_pull; }
    virtual void open(const QModelIndex &index) = 0;
    // Fetches the pool again.
    QCoro::Task<> reload();

protected:
    struct Look {
        QString title;
        QString failed;
        QString emptyTitle;
        QString emptyNote;
        QMargins skeletonMargins;
        // The empty note's margins and the gap between its two lines; the style's
        // margins when none are given.
        std::optional<QMargins> emptyMargins = std::nullopt;
        int emptyGap = 0;
        // -1 leaves the style's spacing between the header's parts and the body.
        int outerSpacing = -1;
        // Whether a reload shows the skeleton, or keeps what is shown until the answer.
        bool reloadShowsLoading = false;
        // Whether a failed fetch keeps a list already shown.
        bool failureKeepsList = false;
    };

    LetterInboxScreen(NavigatorModel &nav, Look look, QWidget *parent);
    // The column the header goes into, above the body.
    QVBoxLayout *outer() const { return m_outer; }
    // Adds the body under what the screen put in `outer()`, showing `model` through `delegate`.
    void addBody(QAbstractItemModel *model, QAbstractItemDelegate *delegate);
    // One fetch of the pool, into the screen's model.
    virtual QCoro::Task<> fetch() = 0;

    // Fetches through `load` into `model`, a child of `self`, and shows the outcome.
    template <class Record, class Load>
    static QCoro::Task<> fetchInto(QPointer<LetterInboxScreen> self, LetterListModel<Record> *model, Load load)
    {
        try {
            QList<Record> letters = co_await load();
            if (!self)
                co_return;
            model->setLetters(std::move(letters));
            self->showView(model->letters().isEmpty() ? View::Empty : View::List);
        } catch (const std::exception &) {
            if (self)
                self->showFailure();
        }
    }

    NavigatorModel &m_nav;

private:
    void showView(View view);
    void showFailure();

    Look m_look;
    View m_view = View::Loading;
    QVBoxLayout *m_outer;
    QStackedWidget *m_stack;
    QListView *m_list;
    VeltoPullToRefresh *m_pull = nullptr;
};

} // namespace velto
