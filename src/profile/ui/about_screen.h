#pragma once
// Which application and version this is, the privacy promise with the legal
// retention of access logs, and the way to the open-source licences.
#include "profile/ui/licence_registry.h"
#include "foundation/app_container.h"
#include "profile/ui/licence_page.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace velto {

// The application's version and build number as the build recorded them.
struct PackageInfo {
    QString version;
    QString buildNumber;
};

class AboutScreen : public QWidget {
    Q_OBJECT
public:
    using PackageInfoSource = std::function<QCoro::Task<PackageInfo>()>;
    struct Options {
        PackageInfoSource packageInfo; // null: the build's own settings
        std::function<void()> onBack;  // null: no back button (nothing lies beneath)
    };

    static inline const QString kTitle = QStringLiteral("VELTO 정보");
    static inline const QString kAppName = QStringLiteral("VELTO");
    static inline const QString kNoVersion = QStringLiteral("—");
    static inline const QString kModelPackage = QStringLiteral("FairFace");

    explicit AboutScreen(AppContainer &container, QWidget *parent = nullptr);
    AboutScreen(AppContainer &container, Options options, QWidget *parent = nullptr);

    QLabel *versionLabel() const { return m_version; }
    QWidget *licencesRow() const { return m_licencesRow; }
    // The licence page opened last, while it is open.
    LicencePage *licencePage() const { return m_page; }

    // The same as tapping "오픈소스 라이선스".
    void openLicences();

    // version + "+" + build number; "—" without the information.
    static QString versionText(const std::optional<PackageInfo> &info);
    // The build's own version and build number.
    static QCoro::Task<PackageInfo> buildPackageInfo();
    // Adds the age-estimation model's licence entry to the registry, once. Answers
    // whether this call added it.
    static bool addModelLicenceOnce(LicenceRegistry &registry);

private:
    static QCoro::Task<> loadVersion(QPointer<AboutScreen> self, PackageInfoSource source);

    std::shared_ptr<LicenceRegistry> m_registry;
    QLabel *m_version;
    QWidget *m_licencesRow;
    QPointer<LicencePage> m_page;
};

} // namespace velto
