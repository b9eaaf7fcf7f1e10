#pragma once
// The transparency report page, pushed by the trust panel: the warrant canary in
// full with its signature and standing, and the transparency statistics.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "profile/canary_api_service.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace velto {

// A heading of the transparency pages: label style, letter spacing 0.5, accent.
QLabel *transparencyHeading(const QString &text, QWidget *parent);

// The frame of the transparency pages' cards: surface, radius 12, inset 12, and a
// thin border (muted at 25 %, or the warning colour when `warning` is set).
class TransparencyFrame : public QWidget {
    Q_OBJECT
public:
    explicit TransparencyFrame(QWidget *parent = nullptr, bool bordered = true);
    QVBoxLayout *column() const { return m_column; }
    void setWarning(bool warning);
    bool isWarning() const { return m_warning; }
    // Takes out every child, so the frame can be filled again.
    void clear();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QVBoxLayout *m_column;
    bool m_bordered;
    bool m_warning = false;
};

// A stamp as its date part: the first 10 characters, a shorter text whole, "—" for none.
QString stampDate(const std::optional<QString> &stamp);

// How a signature state reads on the report page and on the panel's row.
struct SignatureLook {
    QString text;
    enum class Tone { Muted, Positive, Warning } tone;
};
SignatureLook reportSignatureLook(const AsyncValue<CanarySignatureState> &state);
SignatureLook panelSignatureLook(const AsyncValue<CanarySignatureState> &state);

class TransparencyReportScreen : public QWidget {
    Q_OBJECT
public:
    TransparencyReportScreen(AppContainer &container, std::function<void()> onBack, QWidget *parent = nullptr);
    ~TransparencyReportScreen() override;

    TransparencyFrame *canaryCard() const { return m_canary; }
    TransparencyFrame *statsCard() const { return m_stats; }

private:
    void renderCanary();
    void renderStats();

    AppContainer &m_c;
    std::unique_ptr<ProviderWatch<AsyncProvider<CanaryStatement>>> m_canaryWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<CanarySignatureState>>> m_signatureWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<TransparencyReport>>> m_reportWatch;
    TransparencyFrame *m_canary;
    TransparencyFrame *m_stats;
};

} // namespace velto
