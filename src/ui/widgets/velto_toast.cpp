/*
 * Shows snack bars at the bottom of a window, with at most one per window. `show`, `showNotice`
 * and `showAction` all go through `open`. `open` dismisses the toast that `current` finds, creates
 * a new one as a direct child of the window, places it, raises it and announces it as an alert.
 * Each toast watches its window: a resize places it again and a newly added child makes it raise
 * itself back on top. A timer, the action, the close button or Escape lead to `dismiss`. `dismiss`
 * clears the object name that `current` looks for, hides the toast and deletes it later.
 */
#include "ui/widgets/velto_toast.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace velto {

namespace {

// The toast is at most 560 pixels wide, keeps 16 pixels from each side and 24 from the bottom, and
// has 8-pixel corners.
constexpr int kMaxWidth = 560;
constexpr int kSideMargin = 16;
constexpr int kBottomMargin = 24;
constexpr int kRadius = 8;
const char *const kToastName = "veltoToast";

} // namespace

// Only direct children of the anchor's window are searched, and only those still carrying
// `kToastName`. This means a toast that was dismissed but not yet deleted is skipped.
VeltoToast *VeltoToast::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    for (VeltoToast *t : anchor->window()->findChildren<VeltoToast *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->objectName() == QLatin1String(kToastName))
            return t;
    return nullptr;
}

VeltoToast *VeltoToast::show(QWidget *anchor, const QString &text, std::chrono::milliseconds duration)
{
    return open(anchor, text, duration, false);
}

VeltoToast *VeltoToast::showNotice(QWidget *anchor, const QString &text, std::chrono::milliseconds duration)
{
    return open(anchor, text, duration, true);
}

VeltoToast *VeltoToast::showAction(QWidget *anchor, const QString &text, const QString &actionText,
                                   std::function<void()> onAction)
{
    // A duration of 0 starts no timer, so the action toast stays until it is used or closed.
    VeltoToast *toast = open(anchor, text, std::chrono::milliseconds(0), false);
    if (toast)
        toast->addAction(actionText, std::move(onAction));
    return toast;
}

VeltoToast *VeltoToast::open(QWidget *anchor, const QString &text, std::chrono::milliseconds duration, bool notice)
{
    if (!anchor)
        return nullptr;
    QWidget *window = anchor->window();
    if (VeltoToast *shown = current(anchor))
        shown->dismiss();
    auto *toast = new VeltoToast(window, text, duration, notice);
    // The toast is placed before it is shown so that it never appears at its default geometry. The
    // alert is sent after it is visible.
    toast->place();
    toast->QWidget::show();
    toast->raise();
    QAccessibleEvent announce(toast, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
    return toast;
}

VeltoToast::VeltoToast(QWidget *window, const QString &text, std::chrono::milliseconds duration, bool notice)
    : QWidget(window), m_label(new QLabel(text, this)), m_timer(new QTimer(this)), m_duration(duration),
      m_notice(notice)
{
    setObjectName(QLatin1String(kToastName));
    // A plain toast lets clicks pass through to the page under it. Only `addAction` turns this
    // off.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setObjectName(QStringLiteral("veltoToastText"));
    row->addWidget(m_label);
    onThemeChanged(this, [this] {
        // Inverted colours, as a snack bar stands apart from the page under it.
        styleLabel(m_label, VeltoTextStyles::bodySm(), m_notice ? veltoColors().warningText : veltoColors().background);
        update();
    });
    window->installEventFilter(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &VeltoToast::dismiss);
    // A duration of zero or less leaves the single-shot timer stopped.
    if (duration.count() > 0)
        m_timer->start(duration);
}

// This is only reached from `showAction`, on a freshly opened toast, so the cast finds the
// `QHBoxLayout` made in the constructor. The toast is placed again at the end because the two
// buttons take width from the label.
void VeltoToast::addAction(const QString &actionText, std::function<void()> onAction)
{
    // A snack bar with an action is there to be used: it takes the mouse and Tab.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto *row = static_cast<QHBoxLayout *>(layout());
    m_action = new QPushButton(actionText, this);
    m_action->setAccessibleName(actionText);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setAutoDefault(false);
    m_close = new QToolButton(this);
    m_close->setText(QStringLiteral("✕"));
    const QString closeName = QStringLiteral("닫기");
    m_close->setToolTip(closeName);
    m_close->setAccessibleName(closeName);
    m_close->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(m_action);
    row->addWidget(m_close);
    onThemeChanged(this, [this] {
        const QString sheet =
            QStringLiteral("background:transparent;color:%1;border:none;font-weight:600;padding:4px 8px;")
                .arg(veltoColors().accent.name());
        m_action->setStyleSheet(
            QStringLiteral("QPushButton{%1}QPushButton:focus{border:1px solid %2;border-radius:6px;}")
                .arg(sheet, veltoColors().background.name()));
        m_close->setStyleSheet(QStringLiteral("QToolButton{background:transparent;color:%1;border:none;padding:4px;}"
                                              "QToolButton:focus{border:1px solid %1;border-radius:6px;}")
                                   .arg(veltoColors().background.name()));
    });
    // The toast is dismissed before the callback runs. The callback therefore sees `current`
    // return null, and can open a new toast without that toast being replaced by this one.
    connect(m_action, &QPushButton::clicked, this, [this, onAction = std::move(onAction)] {
        dismiss();
        if (onAction)
            onAction();
    });
    connect(m_close, &QToolButton::clicked, this, &VeltoToast::dismiss);
    place();
}

void VeltoToast::keyPressEvent(QKeyEvent *e)
{
    // Escape closes only a toast that has a close button, which means only an action toast. For
    // any other toast the key goes on to `QWidget`.
    if (e->key() == Qt::Key_Escape && m_close) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(e);
}

QString VeltoToast::text() const { return m_label->text(); }

void VeltoToast::dismiss()
{
    // Renamed at once, so that `current` no longer finds a toast on its way out.
    setObjectName(QString());
    m_timer->stop();
    hide();
    deleteLater();
}

void VeltoToast::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // For a 400-pixel window the toast is min(560, 400 − 32) = 368 wide. The label then gets 368 −
    // 32 (the layout's 16-pixel side margins) minus each button's hint width plus 8. A window
    // narrower than 32 pixels gives a width of 0 rather than a negative one.
    const int width = std::min(kMaxWidth, std::max(0, window->width() - 2 * kSideMargin));
    int buttons = 0;
    for (QWidget *b : {static_cast<QWidget *>(m_action), static_cast<QWidget *>(m_close)})
        if (b)
            buttons += b->sizeHint().width() + 8;
    m_label->setFixedWidth(std::max(0, width - 32 - buttons));
    adjustSize();
    const int height = sizeHint().height();
    // The toast is centred horizontally, and its bottom edge sits 24 pixels above the window's
    // bottom.
    setGeometry((window->width() - width) / 2, window->height() - kBottomMargin - height, width, height);
}

bool VeltoToast::eventFilter(QObject *watched, QEvent *event)
{
    // Only events of the parent window matter here. Every event is still passed on unchanged, so
    // the window handles it as usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    else if (watched == parentWidget() && event->type() == QEvent::ChildAdded)
        raise(); // stays above pages and sheets added after it
    return QWidget::eventFilter(watched, event);
}

void VeltoToast::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // The fill is the primary text colour, the reverse of the label's background colour, unless
    // the toast is a notice.
    p.fillPath(path, m_notice ? veltoColors().warningSurface : veltoColors().textPrimary);
}

} // namespace velto
