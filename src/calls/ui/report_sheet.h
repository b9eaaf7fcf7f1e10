#pragma once
// The sheet in which the user reports the other party or blocks them. It only
// collects the choice and calls back; it makes no request. The match screens open it
// with `showReportSheet`; other screens may place a `ReportSheet` in their own sheet.
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace velto {

class VeltoBottomSheet;

class ReportSheet : public QWidget {
    Q_OBJECT
public:
    // The reason and, for "기타 (직접 입력)" only, the typed text trimmed (possibly empty).
    using ReportAction = std::function<void(const QString &reason, const std::optional<QString> &text)>;
    using BlockAction = std::function<void()>;

    // The reasons in display order; each text is also the value passed on.
    static const QStringList &reasons();
    static QString otherReason() { return reasons().last(); }

    // Without `onBlock` the sheet offers no "차단" button.
    explicit ReportSheet(ReportAction onReport, std::optional<BlockAction> onBlock = std::nullopt,
                         QWidget *parent = nullptr);

    std::optional<QString> chosenReason() const { return m_chosen; }
    QAbstractButton *reasonButton(int index) const;
    QLineEdit *otherField() const { return m_other; }
    QPushButton *reportButton() const { return m_report; }
    QPushButton *blockButton() const { return m_block; } // null without a block action
    QPushButton *cancelButton() const { return m_cancel; }
    QAbstractButton *closeButton() const { return m_close; }

signals:
    // The sheet asked to be closed (by any of its buttons); emitted before a callback runs.
    void closeRequested();

private:
    void choose(int index);
    void closeSheet();

    ReportAction m_onReport;
    std::optional<BlockAction> m_onBlock;
    std::optional<QString> m_chosen;
    QButtonGroup *m_group;
    QLineEdit *m_other;
    QPushButton *m_report;
    QPushButton *m_block = nullptr;
    QPushButton *m_cancel;
    QAbstractButton *m_close;
};

// Opens a `ReportSheet` as a modal bottom sheet over the window of `anchor`.
VeltoBottomSheet *showReportSheet(QWidget *anchor, ReportSheet::ReportAction onReport,
                                  std::optional<ReportSheet::BlockAction> onBlock = std::nullopt);

} // namespace velto
