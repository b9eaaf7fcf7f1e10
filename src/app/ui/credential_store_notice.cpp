/*
 * Builds the strip that warns that the sign-in is kept in memory only for this run: a wrapped
 * label and a text-style close button in one row, painted on the theme's warning surface with a
 * one-pixel line along the bottom. applyTexts sets all texts at construction and again on every
 * language change. The theme callback restyles the label whenever the theme changes. Closing only
 * hides the widget.
 */
#include "app/ui/credential_store_notice.h"

#include "ui/l10n/app_localizations.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace velto {

namespace {

// English only when a localisation table is in force and it is not the Korean one; with no table
// at all the Korean texts are used.
bool english()
{
    const AppLocalizations *l10n = AppLocalizations::current();
    return l10n && !l10n->isKorean();
}

} // namespace

QString CredentialStoreNotice::text()
{
    if (english())
        return QStringLiteral("This computer's secure credential store is not available, so your sign-in is kept "
                              "only while the app runs. You will need to sign in again after restarting.");
    return QString::fromUtf8("이 컴퓨터의 보안 저장소를 사용할 수 없어 로그인 정보가 앱이 실행되는 동안만 "
                             "보관돼요. 앱을 다시 시작하면 다시 로그인해야 해요.");
}

CredentialStoreNotice::CredentialStoreNotice(QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this)), m_close(new QPushButton(this))
{
    setObjectName(QStringLiteral("credentialStoreNotice"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(8);
    m_label->setWordWrap(true);
    // The text can be selected and copied by keyboard or mouse, yet NoFocus keeps Tab stops on the
    // close button alone.
    m_label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_label->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_label, 1);
    setButtonVariant(m_close, "text");
    m_close->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    // Closing hides the notice; the widget is not deleted and stays in its parent.
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    applyTexts();
    onThemeChanged(this, [this] {
        styleLabel(m_label, VeltoTextStyles::bodySm(), veltoColors().warningText);
        update();
    });
}

void CredentialStoreNotice::applyTexts()
{
    m_label->setText(text());
    // The accessible name carries the whole message, so a screen reader announces the notice
    // itself and not an empty group.
    setAccessibleName(text());
    m_close->setText(english() ? QStringLiteral("Close") : QString::fromUtf8("닫기"));
    m_close->setAccessibleName(english() ? QStringLiteral("Close the notice") : QString::fromUtf8("알림 닫기"));
}

void CredentialStoreNotice::changeEvent(QEvent *e)
{
    // A language change rebuilds the label and button texts and both accessible names; the base
    // handler still runs afterwards.
    if (e->type() == QEvent::LanguageChange)
        applyTexts();
    QWidget::changeEvent(e);
}

void CredentialStoreNotice::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.fillRect(rect(), c.warningSurface);
    p.setPen(QPen(c.warningBorder, 1));
    // The line runs at height - 0.5 so that a one-pixel pen covers exactly the last pixel row
    // instead of blurring across two rows.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace velto
