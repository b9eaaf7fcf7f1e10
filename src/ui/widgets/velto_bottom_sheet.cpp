/*
 * Shows a dimmed overlay that covers its window and holds a bottom-anchored panel whose height is
 * either its content's preferred height or a share of the window. open builds and shows the sheet,
 * disables the window's other direct children and moves focus in; closeSheet undoes that, and
 * conclude emits finished and schedules deletion. ask and wait wrap this in a coroutine through
 * SheetAwaiter, which resumes on finished or on the sheet's destruction. The event filter on the
 * window, panel and handle refits on resize, paints the panel and handle, and turns mouse drags
 * into height changes or a dismissal.
 */
#include "ui/widgets/velto_bottom_sheet.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velto {

namespace {

constexpr int kMaxPanelWidth = 640;
const char *const kSheetName = "veltoBottomSheet";

// Resumes its coroutine when the sheet finishes, or when it is gone without
// finishing (its window closed under it): a null result then.
struct SheetAwaiter {
    QPointer<VeltoBottomSheet> sheet;
    QVariant result;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;

    // A sheet that is already gone or closed does not suspend at all; the caller gets the default,
    // null result.
    bool await_ready() const { return !sheet || !sheet->isOpen(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        // Each handler disconnects the other before resuming, so finished followed by the sheet's
        // deferred deletion resumes the coroutine only once.
        finished =
            QObject::connect(sheet.data(), &VeltoBottomSheet::finished, sheet.data(), [this, h](const QVariant &r) {
                result = r;
                QObject::disconnect(destroyed);
                QObject::disconnect(finished);
                h.resume();
            });
        // This connection has no context object, so it still fires while the sheet is being
        // destroyed; result stays null on this path.
        destroyed = QObject::connect(sheet.data(), &QObject::destroyed, [this, h] {
            QObject::disconnect(finished);
            QObject::disconnect(destroyed);
            h.resume();
        });
    }
    QVariant await_resume() const { return result; }
};

} // namespace

VeltoBottomSheet *VeltoBottomSheet::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    // Only direct children of the window are searched, and the first one still open is returned;
    // closed sheets awaiting deletion are skipped.
    for (auto *s : anchor->window()->findChildren<VeltoBottomSheet *>(QString(), Qt::FindDirectChildrenOnly))
        if (s->isOpen())
            return s;
    return nullptr;
}

VeltoBottomSheet *VeltoBottomSheet::open(QWidget *anchor, QWidget *content, const QString &accessibleName)
{
    // anchor must not be null: the sheet is parented to its window at once.
    auto *sheet = new VeltoBottomSheet(anchor->window(), content, accessibleName);
    // The widget that opened the sheet going away takes the question with it. It says so
    // halfway through its destruction, when a guard on it (a QPointer) still reads it as
    // there: the sheet closes at once, and what waits on it hears one turn later, once
    // the widget is gone and its guards read so.
    connect(anchor, &QObject::destroyed, sheet, [sheet] {
        // closeSheet returns false when the sheet has already finished, so a sheet that closed
        // normally does not conclude a second time.
        if (!sheet->closeSheet())
            return;
        QMetaObject::invokeMethod(
            sheet, [sheet] { sheet->conclude(QVariant()); }, Qt::QueuedConnection);
    });
    // The background is disabled before focus moves, so blockBackground records the widget that
    // had focus before the sheet; an open toast is raised again so it stays above the dimmed page.
    sheet->place();
    sheet->blockBackground();
    sheet->show();
    sheet->raise();
    if (VeltoToast *toast = VeltoToast::current(anchor))
        toast->raise();
    // Focus moves into the sheet: its first control, else the sheet itself.
    QWidget *first = nullptr;
    // Picks the first enabled, not hidden child that accepts Tab focus, in findChildren order.
    if (content)
        for (QWidget *w : content->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden()) {
                first = w;
                break;
            }
    if (first)
        first->setFocus(Qt::PopupFocusReason);
    else
        sheet->setFocus(Qt::PopupFocusReason);
    // DialogStart is sent for the panel, so assistive technology announces the sheet opening.
    QAccessibleEvent opened(sheet->m_panel, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&opened);
    return sheet;
}

QCoro::Task<QVariant> VeltoBottomSheet::ask(QWidget *anchor, QWidget *content, const QString &accessibleName)
{
    // The awaiter lives in the coroutine frame, so the this pointer captured by its handlers stays
    // valid until it resumes.
    SheetAwaiter waiter{open(anchor, content, accessibleName), {}, {}, {}};
    co_return co_await waiter;
}

QCoro::Task<QVariant> VeltoBottomSheet::ask(QWidget *anchor, QWidget *content, const QString &accessibleName,
                                            int topRadius)
{
    VeltoBottomSheet *sheet = open(anchor, content, accessibleName);
    sheet->setTopRadius(topRadius);
    SheetAwaiter waiter{sheet, {}, {}, {}};
    co_return co_await waiter;
}

QCoro::Task<QVariant> VeltoBottomSheet::wait(VeltoBottomSheet *sheet)
{
    SheetAwaiter waiter{sheet, {}, {}, {}};
    co_return co_await waiter;
}

void VeltoBottomSheet::setTopRadius(int radius)
{
    m_topRadius = radius;
    m_panel->update();
}

VeltoBottomSheet::VeltoBottomSheet(QWidget *window, QWidget *content, const QString &accessibleName)
    : QWidget(window), m_panel(new QWidget(this)), m_handle(new QWidget(m_panel)), m_content(content),
      m_panelLayout(new QVBoxLayout(m_panel))
{
    // The name is cleared again in closeSheet, so only an open sheet carries it.
    setObjectName(QLatin1String(kSheetName));
    setFocusPolicy(Qt::StrongFocus);
    // The dimmed page is part of the sheet (a tap on it closes it): it bears its name,
    // and is announced as the dialog it is when it holds the focus itself.
    markAccessibleDialog(this, accessibleName);
    setAccessibleDescription(QStringLiteral("Esc"));
    m_panel->setObjectName(QStringLiteral("veltoBottomSheetPanel"));
    m_panel->setAccessibleName(accessibleName);
    m_panel->setAccessibleDescription(QStringLiteral("Esc"));
    m_panelLayout->setContentsMargins(0, 10, 0, 0);
    m_panelLayout->setSpacing(0);
    m_handle->setObjectName(QStringLiteral("veltoBottomSheetHandle"));
    m_handle->setFixedSize(36, 4);
    m_handle->setCursor(Qt::SizeVerCursor);
    m_panelLayout->addWidget(m_handle, 0, Qt::AlignHCenter);
    m_panelLayout->addSpacing(6);
    if (content) {
        // content is reparented into the panel, so it is deleted along with the sheet.
        content->setParent(m_panel);
        m_panelLayout->addWidget(content);
    }
    // The filter on the window keeps the overlay sized to it; those on the panel and handle do
    // painting and dragging.
    m_panel->installEventFilter(this);
    m_handle->installEventFilter(this);
    window->installEventFilter(this);
    onThemeChanged(this, [this] {
        update();
        m_panel->update();
        m_handle->update();
    });
}

void VeltoBottomSheet::place()
{
    QWidget *window = parentWidget();
    // Example: in an 800 px tall window with a share of 0.5 the panel is 400 px tall at y = 400
    // plus any drag offset; with no share it takes the content's preferred height, capped at the
    // window's. The panel is at most 640 px wide and centred.
    setGeometry(window->rect());
    const int width = std::min(kMaxPanelWidth, window->width());
    // During a drag m_dragExtent overrides m_extent, so the panel follows the pointer without
    // committing the new share.
    const qreal share = m_dragExtent > 0 ? m_dragExtent : m_extent;
    const int height =
        share > 0 ? qRound(window->height() * share) : std::min(m_panel->sizeHint().height(), window->height());
    m_panel->setGeometry((window->width() - width) / 2, window->height() - height + m_dragOffset, width, height);
}

void VeltoBottomSheet::setExtent(qreal initial, qreal max) { setExtent(initial, max, initial); }

void VeltoBottomSheet::setExtent(qreal initial, qreal max, qreal min)
{
    // Example: setExtent(0.5, 0.3) raises max to 0.5, and a min above initial is lowered to it;
    // the two-argument form passes initial as min, so the panel can only grow.
    m_extent = std::clamp(initial, 0.0, 1.0);
    m_maxExtent = std::clamp(max, m_extent, 1.0);
    m_minExtent = std::clamp(min, 0.0, m_extent);
    place();
}

void VeltoBottomSheet::blockBackground()
{
    m_focusBefore = QApplication::focusWidget();
    for (QWidget *w : parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Skips the sheet, toasts, separate windows and widgets already disabled; only what this
        // loop disables is recorded, so releaseBackground never enables a widget something else
        // turned off.
        if (w == this || qobject_cast<VeltoToast *>(w) || !w->isEnabled() || w->isWindow())
            continue;
        w->setEnabled(false);
        m_disabled.emplace_back(w);
    }
}

void VeltoBottomSheet::releaseBackground()
{
    // Entries whose widget was deleted meanwhile read null and are skipped.
    for (const QPointer<QWidget> &w : m_disabled)
        if (w)
            w->setEnabled(true);
    m_disabled.clear();
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::PopupFocusReason);
}

bool VeltoBottomSheet::closeSheet()
{
    // m_open guards the whole close, so finish and the anchor's destroyed handler run it at most
    // once.
    if (!m_open)
        return false;
    m_open = false;
    setObjectName(QString());
    hide();
    releaseBackground();
    QAccessibleEvent closed(m_panel, QAccessible::DialogEnd);
    QAccessible::updateAccessibility(&closed);
    return true;
}

void VeltoBottomSheet::conclude(const QVariant &result)
{
    emit finished(result);
    // Deletion is deferred so handlers of finished can still read the sheet.
    deleteLater();
}

void VeltoBottomSheet::finish(const QVariant &result)
{
    if (closeSheet())
        conclude(result);
}

bool VeltoBottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            place();
        return false;
    }
    // Only a content-height panel refits on layout changes; a share-sized one keeps its height.
    if (watched == m_panel && event->type() == QEvent::LayoutRequest && m_extent <= 0) {
        place(); // the content grew or shrank
        return false;
    }
    if (watched == m_panel && event->type() == QEvent::Paint) {
        const VeltoColors &c = veltoColors();
        QPainter p(m_panel);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r(m_panel->rect());
        // The rectangle is extended downward by the radius so the bottom corners fall outside the
        // panel and only the top ones show rounded; returning false lets the panel's own paint run
        // afterwards.
        path.addRoundedRect(r.adjusted(0, 0, 0, m_topRadius), m_topRadius, m_topRadius);
        p.fillPath(path, c.surface);
        return false;
    }
    if (watched == m_handle && event->type() == QEvent::Paint) {
        QPainter p(m_handle);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(veltoColors().textTertiary);
        p.drawRoundedRect(QRectF(m_handle->rect()), 2, 2);
        // Returning true stops the handle's own paint handling.
        return true;
    }
    // Dragging the panel (from its handle or its own background) downwards.
    const QEvent::Type type = event->type();
    if (!m_heldOpen && (watched == m_panel || watched == m_handle) &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        auto *me = static_cast<QMouseEvent *>(event);
        switch (type) {
        case QEvent::MouseButtonPress:
            if (me->button() == Qt::LeftButton) {
                // Global coordinates are used because the panel moves under the pointer while
                // dragging; a start of -1 means no drag is under way.
                m_dragStartY = qRound(me->globalPosition().y());
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_dragStartY >= 0) {
                const int delta = qRound(me->globalPosition().y()) - m_dragStartY;
                const int height = parentWidget()->height();
                if (m_extent > 0 && height > 0) {
                    // The panel follows the pointer between its heights; past the
                    // lowest one it slides down on its way out.
                    const qreal wanted = m_extent - qreal(delta) / height;
                    // Example: with extent 0.5, min 0.3, max 0.9 and a 1000 px window, a 300 px
                    // drag down gives wanted 0.2; the share clamps to 0.3 and the panel slides 100
                    // px down, enough (at least 80) to dismiss on release.
                    m_dragExtent = std::clamp(wanted, m_minExtent, m_maxExtent);
                    m_dragOffset = std::max(0, qRound((m_minExtent - wanted) * height));
                } else {
                    m_dragExtent = 0;
                    // For a content-height panel only downward drags move it; upward ones leave it
                    // at rest.
                    m_dragOffset = std::max(0, delta);
                }
                place();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragStartY >= 0 && me->button() == Qt::LeftButton) {
                const int beyond = m_dragOffset;
                m_dragStartY = -1;
                m_dragOffset = 0;
                // The share reached by the drag becomes the new resting extent.
                if (m_dragExtent > 0)
                    m_extent = m_dragExtent;
                m_dragExtent = 0;
                // For a share-sized panel the offset grows only past min, so dragging between min
                // and max never dismisses.
                if (beyond >= kDismissDragPx) {
                    dismiss();
                } else {
                    place();
                }
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VeltoBottomSheet::setHeldOpen(bool held)
{
    m_heldOpen = held;
    m_handle->setVisible(!held);
    place();
}

void VeltoBottomSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void VeltoBottomSheet::mousePressEvent(QMouseEvent *e)
{
    // A tap on the dimmed page outside the panel.
    if (!m_panel->geometry().contains(e->position().toPoint())) {
        // A held-open sheet swallows taps on the dimmed page without closing.
        if (!m_heldOpen)
            dismiss();
        return;
    }
    QWidget::mousePressEvent(e);
}

void VeltoBottomSheet::keyPressEvent(QKeyEvent *e)
{
    // Escape dismisses even a held-open sheet.
    if (e->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && (e->modifiers() & Qt::ControlModifier) &&
        m_extent > 0) {
        // Ctrl+Up and Ctrl+Down jump to the max or min extent; a content-height panel ignores
        // them.
        m_extent = e->key() == Qt::Key_Up ? m_maxExtent : m_minExtent;
        place();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
