#pragma once
// The soft-update banner every shell shows above its content: a thin bar that
// names the new version, opens the download page and can be put off for the day.
// It follows the update notifier: empty (hidden) unless a soft update is offered.
#include "foundation/app_container.h"
#include "core/app_update.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace velto {

// Opens the state's download page with the system's default handler, when the
// state names a web address (see updateDownloadUrl); otherwise does nothing.
// Answers whether a page was handed to the system.
bool launchUpdateDownload(const AppUpdateState &state);

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 200;
    static constexpr int kNotesHeight = 44;

    explicit UpdateBanner(AppUpdateNotifier &updates, QWidget *parent = nullptr);
    // The banner on the container's update notifier.
    explicit UpdateBanner(AppContainer &container, QWidget *parent = nullptr);

    // Whether the bar is offered (the notifier's banner flag).
    bool isOffered() const { return m_offered; }
    QLabel *headline() const { return m_headline; }
    QLabel *subline() const { return m_subline; }
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *dismissButton() const { return m_dismiss; }
    // The bar's vertical offset from its place: minus its height before the slide, 0 at rest.
    int slideOffset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void apply(const AppUpdateState &state);
    void applyTheme();
    void placeBar();
    int barHeight() const;
    void slideIn();
    void dismiss();

    QPointer<AppUpdateNotifier> m_updates;
    QWidget *m_bar;
    QLabel *m_headline;
    QLabel *m_subline;
    QPushButton *m_download;
    QPushButton *m_dismiss;
    QVariantAnimation *m_slide;
    QMetaObject::Connection m_afterSlideOut; // records the dismissal once the bar is out of sight
    bool m_offered = false;
    bool m_withNotes = false;
    bool m_slidePending = false;
    bool m_dismissing = false;
};

} // namespace velto
