#pragma once
// "/notes": short notes the user keeps for themself, on this device only. The
// list loads once; a note added before the load finished waits for it and is put
// in front of what was stored, so nothing stored is overwritten.
#include "foundation/app_container.h"
#include "messaging/note_to_self_store.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class VeltoAppBar;

class NoteToSelfScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxComposerLines = 4;

    NoteToSelfScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    bool isLoaded() const { return m_notes.has_value(); }
    QList<SelfNote> notes() const { return m_notes.value_or(QList<SelfNote>()); }
    QPlainTextEdit *composer() const { return m_composer; }
    QToolButton *saveButton() const { return m_save; }
    // The delete button of the note at `index` in the shown list, or null.
    QToolButton *deleteButton(int index) const;
    // Which body shows: "skeleton", "empty" or "list".
    QString bodyState() const;

    void add();
    void remove(int index);

signals:
    void notesChanged();

private:
    static QCoro::Task<> load(QPointer<NoteToSelfScreen> self, std::shared_ptr<NoteToSelfStore> store,
                              QDateTime loadedAt);
    void showNotes(QList<SelfNote> notes);
    void persist(const QList<SelfNote> &notes);
    void render();
    void fitComposer();
    QDateTime now() const;

    AppContainer &m_c;
    std::shared_ptr<NoteToSelfStore> m_store;
    std::optional<QList<SelfNote>> m_notes;
    QList<SelfNote> m_pending; // added while the stored notes were still being read
    VeltoAppBar *m_bar;
    QStackedWidget *m_body;
    QWidget *m_skeleton;
    QWidget *m_empty;
    QScrollArea *m_listArea;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QList<QToolButton *> m_deleteButtons;
    QPlainTextEdit *m_composer;
    QToolButton *m_save;
};

} // namespace velto
