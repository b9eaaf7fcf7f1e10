#pragma once
// The member's two reports on a goal, each a bottom sheet: progress (a figure, an
// optional confidence and note) and the completion (a final figure and an optional
// note, sealed with a short celebration). In both the member decides whether the
// manager may see the report. `onDone` runs after a report was recorded.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "foundation/provider_watch.h"
#include "work/work_recognition.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace velto {

class ConfidenceChipGroup;
class ShareToggleCard;
class WpPrimaryButton;

// What both sheets share: the heading with its close button, the goal's title,
// the figure and note fields, the share card, the error line and the button.
class GoalReportSheet : public QWidget {
    Q_OBJECT
public:
    QLineEdit *valueField() const { return m_value; }
    QPlainTextEdit *noteField() const { return m_note; }
    // "n/300" for a limited note; null when the note has no limit.
    QLabel *noteCounter() const { return m_counter; }
    ShareToggleCard *shareCard() const { return m_share; }
    QLabel *errorLabel() const { return m_error; }
    WpPrimaryButton *saveButton() const { return m_save; }
    QToolButton *closeButton() const { return m_close; }
    bool isSaving() const { return m_saving; }
    void setSheet(VeltoBottomSheet *sheet) { m_sheet = sheet; }

protected:
    struct Texts {
        QString heading, valueLabel, valueHint, noteLabel, save;
        int noteMax = 0; // 0: no limit
    };
    GoalReportSheet(AppContainer &c, QString goalId, const QString &goalTitle, std::function<void()> onDone,
                    const Texts &texts, QWidget *parent);
    // Where a sheet puts what it adds between the figure and the note.
    QWidget *middle() const { return m_middle; }
    void setSaving(bool saving);
    void showError(const QString &text);
    void closeSheet();
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

    AppContainer &m_c;
    QString m_goalId;
    std::function<void()> m_onDone;
    QPointer<VeltoBottomSheet> m_sheet;
    QWidget *m_buttonStage = nullptr;

private:
    QToolButton *m_close;
    QLineEdit *m_value;
    QWidget *m_middle;
    QPlainTextEdit *m_note;
    QLabel *m_counter = nullptr;
    ShareToggleCard *m_share;
    QLabel *m_error;
    WpPrimaryButton *m_save;
    bool m_saving = false;
};

class SelfReportSheet : public GoalReportSheet {
    Q_OBJECT
public:
    static constexpr int kNoteMax = 300;
    SelfReportSheet(AppContainer &c, QString goalId, const QString &goalTitle, std::function<void()> onDone,
                    QWidget *parent = nullptr);
    ConfidenceChipGroup *chips() const { return m_chips; }
    void save();

private:
    ConfidenceChipGroup *m_chips;
};

class CompletionSheet : public GoalReportSheet {
    Q_OBJECT
public:
    static constexpr int kPressMs = 250;
    static constexpr int kFlashMs = 1630;
    CompletionSheet(AppContainer &c, QString goalId, const QString &goalTitle, std::function<void()> onDone,
                    QWidget *parent = nullptr);
    ~CompletionSheet() override;
    void complete();
    // The button's scale now (1 at rest) and the flash's text and opacity.
    double pressScale() const { return m_scale; }
    QLabel *flashLabel() const { return m_flash; }
    double flashOpacity() const { return m_flashOpacity; }

    // The button's scale at `t` (0..1) of the press, and the flash's opacity at `t` of its run.
    static double pressScaleAt(double t);
    static double flashOpacityAt(double t);

signals:
    void pressFinished();
    void flashStarted(const QString &text);
    void flashFinished();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void placeButton();
    void setFlashOpacity(double opacity);
    static QCoro::Task<> run(QPointer<CompletionSheet> self, AppContainer *c, QString goalId, bool shared,
                             std::optional<double> value, std::optional<QString> note);

    std::unique_ptr<ProviderWatch<AsyncProvider<XpData>>> m_xpWatch;
    QLabel *m_flash;
    double m_scale = 1.0;
    double m_flashOpacity = 0.0;
};

// Open the sheets over the window of `anchor`; they answer at once.
VeltoBottomSheet *showSelfReportSheet(QWidget *anchor, AppContainer &c, const QString &goalId, const QString &goalTitle,
                                      std::function<void()> onDone);
VeltoBottomSheet *showCompletionSheet(QWidget *anchor, AppContainer &c, const QString &goalId, const QString &goalTitle,
                                      std::function<void()> onDone);

} // namespace velto
