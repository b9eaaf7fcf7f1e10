#pragma once
// The store's sheets over the store: a sticker pack's detail with its acquire
// button, a content pack's detail with its preview, and the report of a content
// pack. They open as bottom sheets of a share of the window that their handle
// resizes; Escape closes them. Work that ends after a sheet closed changes nothing
// on screen (a finished acquisition still reloads the lists that show the pack).
#include "commerce/content_api_service.h"
#include "commerce/stickers_api_service.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velto {

class AppContainer;
class GlyphGrid;
class StoreImageLoader;
class VeltoBottomSheet;
class VeltoBusyButton;

// The frame both detail sheets share: a placeholder card while the detail loads, the
// friendly sentence of a failure, or the content.
class StoreDetailFrame : public QWidget {
    Q_OBJECT
public:
    explicit StoreDetailFrame(QWidget *parent = nullptr);
    void showLoading();
    void showFailure(const QString &sentence);
    void showContent(QWidget *content);
    QLabel *failureLabel() const { return m_failure; }
    QWidget *content() const { return m_content; }

private:
    QStackedWidget *m_stack;
    QLabel *m_failure;
    QWidget *m_content = nullptr;
};

class PackDetailSheet : public QWidget {
    Q_OBJECT
public:
    PackDetailSheet(AppContainer &c, QString packId, QWidget *parent = nullptr);
    ~PackDetailSheet() override;
    // `_AcquireButton`: owned, paid or free, in that order of precedence.
    VeltoBusyButton *acquireButton() const { return m_acquire; }
    GlyphGrid *grid() const { return m_grid; }
    StoreDetailFrame *frame() const { return m_frame; }
    void acquire();

private:
    void render();
    static QCoro::Task<> runAcquire(QPointer<PackDetailSheet> self, QPointer<AppContainer> c, QString packId);

    AppContainer &m_c;
    QString m_packId;
    StoreDetailFrame *m_frame;
    VeltoBusyButton *m_acquire = nullptr;
    GlyphGrid *m_grid = nullptr;
};

class ContentPackDetailSheet : public QWidget {
    Q_OBJECT
public:
    ContentPackDetailSheet(AppContainer &c, QString packId, QWidget *parent = nullptr);
    ~ContentPackDetailSheet() override;
    StoreDetailFrame *frame() const { return m_frame; }
    QAbstractButton *acquireButton() const { return m_acquire; }
    QToolButton *menuButton() const { return m_menu; }
    QWidget *preview() const { return m_preview; }
    // The report sheet over this one.
    void openReport();
    // The menu of the dots button (or the Menu key) with its one entry "신고하기".
    QMenu *openMenu();

    // `_buildPreview`: the preview of a pack by its type.
    static QWidget *buildPreview(const ContentPackDetail &detail, StoreImageLoader *loader, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();

    AppContainer &m_c;
    QString m_packId;
    StoreDetailFrame *m_frame;
    QAbstractButton *m_acquire = nullptr;
    QToolButton *m_menu = nullptr;
    QMenu *m_reportMenu = nullptr;
    QWidget *m_preview = nullptr;
};

class PackReportSheet : public QWidget {
    Q_OBJECT
public:
    struct Reason {
        QString code;
        QString label;
    };
    static const QList<Reason> &reasons();
    static constexpr int kMaxDetail = 200;

    PackReportSheet(AppContainer &c, QString packId, QWidget *parent = nullptr);
    QAbstractButton *reasonButton(int i) const;
    QPlainTextEdit *detailField() const { return m_detail; }
    VeltoBusyButton *submitButton() const { return m_submit; }
    std::optional<QString> chosenReason() const { return m_reason; }
    void submit();

private:
    void sync();
    static QCoro::Task<> runSubmit(QPointer<PackReportSheet> self, QPointer<AppContainer> c, QString packId,
                                   QString reason, std::optional<QString> detail);

    AppContainer &m_c;
    QString m_packId;
    std::optional<QString> m_reason;
    bool m_busy = false;
    QButtonGroup *m_group;
    QPlainTextEdit *m_detail;
    QLabel *m_counter;
    VeltoBusyButton *m_submit;
};

// Open the sheets over the window of `anchor`; each answers its sheet.
VeltoBottomSheet *openPackDetail(QWidget *anchor, AppContainer &c, const QString &packId);
VeltoBottomSheet *openContentDetail(QWidget *anchor, AppContainer &c, const QString &packId);
VeltoBottomSheet *openReportSheet(QWidget *anchor, AppContainer &c, const QString &packId);

} // namespace velto
