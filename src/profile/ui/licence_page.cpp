/*
 * Shows a modal licence browser: a heading, the application's name and version, a package list on
 * the left and a read-only text pane on the right. The list is filled once from the registry's
 * sorted package names, and each item keeps its name under Qt::UserRole. Changing the current row
 * calls showPackage, which looks that name up again in the registry and shows the texts of every
 * matching entry. The page keeps only a reference to the registry, so the registry must outlive
 * it.
 */
#include "profile/ui/licence_page.h"

#include "profile/ui/licence_registry.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

LicencePage::LicencePage(const QString &applicationName, const QString &applicationVersion,
                         const LicenceRegistry &registry, QWidget *parent)
    : QDialog(parent), m_registry(registry), m_name(new QLabel(applicationName, this)),
      m_version(new QLabel(applicationVersion, this)), m_packages(new QListWidget(this)),
      m_text(new QPlainTextEdit(this)), m_close(new QPushButton(kCloseLabel, this))
{
    setObjectName(QStringLiteral("LicencePage"));
    setWindowTitle(kTitle);
    setModal(true);
    // Matches the parent window's size but never goes below 640 by 480; without a parent it opens
    // at 720 by 560.
    if (parent && parent->window())
        resize(parent->window()->size().expandedTo(QSize(640, 480)));
    else
        resize(720, 560);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *heading = new QLabel(kTitle, this);
    for (QLabel *l : {heading, m_name, m_version})
        l->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(16);
    column->addWidget(m_name);
    column->addSpacing(4);
    column->addWidget(m_version);
    column->addSpacing(20);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    m_packages->setObjectName(QStringLiteral("licencePackages"));
    m_packages->setAccessibleName(QStringLiteral("패키지 목록"));
    m_packages->setMinimumWidth(200);
    m_packages->setMaximumWidth(260);
    m_text->setObjectName(QStringLiteral("licenceText"));
    m_text->setAccessibleName(QStringLiteral("라이선스 내용"));
    m_text->setReadOnly(true);
    // Tab leaves the text pane instead of typing a tab, so keyboard users can reach the close
    // button.
    m_text->setTabChangesFocus(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    body->addWidget(m_packages);
    body->addWidget(m_text, 1);
    column->addLayout(body, 1);
    column->addSpacing(16);
    m_close->setObjectName(QStringLiteral("licenceClose"));
    m_close->setAccessibleName(kCloseLabel);
    // Keeps the close button from turning into the dialog's default button when it receives focus.
    m_close->setAutoDefault(false);
    setButtonVariant(m_close, "outlined");
    column->addWidget(m_close, 0, Qt::AlignRight);

    // Items follow the registry's sorted order; each tooltip carries the number of entries listed
    // for that package.
    for (const QString &package : registry.packages()) {
        const int count = int(registry.entriesFor(package).size());
        auto *item = new QListWidgetItem(package, m_packages);
        item->setData(Qt::UserRole, package);
        item->setToolTip(QStringLiteral("라이선스 %1개").arg(count));
    }
    // Connected before row 0 is selected, so the first package's text appears on opening; an empty
    // registry leaves both the list and the text empty.
    connect(m_packages, &QListWidget::currentRowChanged, this, &LicencePage::showPackage);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    if (m_packages->count() > 0)
        m_packages->setCurrentRow(0);

    // Colours and fonts are set inside the theme callback so they follow later theme switches.
    onThemeChanged(this, [this, heading] {
        const VeltoColors &c = veltoColors();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c.background);
        setPalette(pal);
        styleLabel(heading, VeltoTextStyles::titleMd(), c.textPrimary);
        styleLabel(m_name, VeltoTextStyles::titleSm(), c.textPrimary);
        styleLabel(m_version, VeltoTextStyles::bodySm(), c.textSecondary);
        m_packages->setFont(VeltoTextStyles::bodyMd().font());
        m_text->setFont(VeltoTextStyles::bodySm().font());
    });
}

// Reads the names back from the items' stored data, in list order.
QStringList LicencePage::packages() const
{
    QStringList out;
    for (int i = 0; i < m_packages->count(); ++i)
        out << m_packages->item(i)->data(Qt::UserRole).toString();
    return out;
}

bool LicencePage::selectPackage(const QString &package)
{
    // indexOf returns -1 for an unknown name, which is reported as false; a valid row then reaches
    // showPackage through currentRowChanged.
    const int row = int(packages().indexOf(package));
    if (row < 0)
        return false;
    m_packages->setCurrentRow(row);
    return true;
}

void LicencePage::showPackage(int row)
{
    // An out-of-range row, such as -1 when nothing is current, clears the text.
    if (row < 0 || row >= m_packages->count()) {
        m_text->clear();
        return;
    }
    const QString package = m_packages->item(row)->data(Qt::UserRole).toString();
    QStringList texts;
    for (const LicenceEntry &e : m_registry.entriesFor(package))
        texts << e.text;
    // A package named by two entries shows both texts with a blank line, a rule and a blank line
    // between them.
    m_text->setPlainText(texts.join(QStringLiteral("\n\n────────\n\n")));
}

} // namespace velto
