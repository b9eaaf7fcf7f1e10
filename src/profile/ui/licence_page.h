#pragma once
// The open-source licence page: the application's name and version over the list
// of packages; choosing one shows its licence texts.
#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace velto {

class LicenceRegistry;

class LicencePage : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("오픈소스 라이선스");
    static inline const QString kCloseLabel = QStringLiteral("닫기");

    LicencePage(const QString &applicationName, const QString &applicationVersion, const LicenceRegistry &registry,
                QWidget *parent = nullptr);

    QLabel *nameLabel() const { return m_name; }
    QLabel *versionLabel() const { return m_version; }
    QListWidget *packageList() const { return m_packages; }
    QPlainTextEdit *licenceText() const { return m_text; }
    QPushButton *closeButton() const { return m_close; }

    QStringList packages() const;
    // Shows the licence texts of one package; false when it is not listed.
    bool selectPackage(const QString &package);

private:
    void showPackage(int row);

    const LicenceRegistry &m_registry;
    QLabel *m_name;
    QLabel *m_version;
    QListWidget *m_packages;
    QPlainTextEdit *m_text;
    QPushButton *m_close;
};

} // namespace velto
