#include "commerce/ui/gift_flow_sheet.h"

#include "commerce/commerce_format.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/market_widgets.h"
#include "foundation/rest_client.h"
#include "foundation/task_helper.h"
#include "messaging/media_api_service.h"
#include "messaging/media_content_service.h"
#include "messaging/messaging_providers.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_avatar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/widget_support.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace mt = market_text;

namespace {

constexpr int kRecipientRowHeight = 52;
constexpr int kRecipientListMax = 260;

// The 56 × 56 box of the listing summary.
class ListingThumb : public QWidget {
public:
    ListingThumb(ListingPicture *picture, QWidget *parent) : QWidget(parent), m_picture(picture)
    {
        setFixedSize(ListingPicture::kSize, ListingPicture::kSize);
        setAccessibleName(mt::kListingImage);
        connect(picture, &ListingPicture::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &c = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(shape, c.surfaceMuted);
        const QRectF icon = QRectF(rect()).adjusted(16, 16, -16, -16);
        switch (m_picture->state()) {
        case ListingPicture::State::Ready:
            p.setClipPath(shape);
            p.drawImage(QRectF(rect()), m_picture->image());
            break;
        case ListingPicture::State::None:
            paintMarketIcon(p, icon, MarketIcon::Box, c.textTertiary);
            break;
        case ListingPicture::State::Failed:
            paintMarketIcon(p, icon, MarketIcon::Image, c.textTertiary);
            break;
        case ListingPicture::State::Loading:
            break;
        }
    }

private:
    ListingPicture *m_picture;
};

class RecipientDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kRecipientRowHeight};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const VeltoColors &c = veltoColors();
        const QRectF row(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            p->setPen(option.state & QStyle::State_HasFocus ? QPen(c.accent, 1.5) : Qt::NoPen);
            p->setBrush(c.surfaceMuted);
            p->drawRoundedRect(row.adjusted(8, 2, -8, -2), 10, 10);
        }
        const QString name = index.data(Qt::DisplayRole).toString();
        const QRectF avatar(row.left() + 16, row.center().y() - 18, 36, 36);
        VeltoAvatar::paint(*p, avatar, index.data(RecipientListModel::AccountRole).toString(), name);
        const bool selected = index.data(RecipientListModel::SelectedRole).toBool();
        const qreal right = row.right() - 16 - (selected ? 28 : 0);
        const QFont font = VeltoTextStyles::bodyMd().font(VeltoTextStyles::textScale());
        p->setFont(font);
        p->setPen(c.textPrimary);
        const QRectF text(avatar.right() + 12, row.top(), right - avatar.right() - 12, row.height());
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(font).elidedText(name, Qt::ElideRight, text.width()));
        if (selected) {
            const QRectF check(row.right() - 16 - 22, row.center().y() - 11, 22, 22);
            p->setPen(Qt::NoPen);
            p->setBrush(c.accent);
            p->drawEllipse(check);
            paintVeltoGlyph(*p, check.adjusted(4, 4, -4, -4), VeltoGlyph::Check, c.onAccent, GlyphWeight::Bold);
        }
        p->restore();
    }
};

QToolButton *glyphButton(VeltoGlyph glyph, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(22, 22));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFocusPolicy(Qt::StrongFocus);
    onThemeChanged(button, [button, glyph] {
        button->setIcon(veltoGlyphIcon(glyph, 22, veltoColors().textPrimary, button->devicePixelRatioF()));
    });
    return button;
}

QHBoxLayout *sheetHeader(QToolButton *leading, const QString &title, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 16, 0);
    row->setSpacing(8);
    row->addWidget(leading);
    row->addWidget(themedLabel(title, parent, VeltoTextStyles::titleMd(), &VeltoColors::textPrimary), 1);
    return row;
}

PictureLimits listingPictureLimits(const PictureLimits &base)
{
    PictureLimits limits = base;
    limits.memoryMb = std::min(limits.memoryMb, 32);
    limits.maxPixels = std::min<qint64>(limits.maxPixels, qint64(24) * 1'000'000);
    return limits;
}

} // namespace

ListingPicture::ListingPicture(AppContainer &c, const Listing &listing, QObject *parent) : QObject(parent)
{
    if (listing.imageMediaIds.isEmpty())
        return;
    m_state = State::Loading;
    detach(load(QPointer(this), &c, listing.imageMediaIds.first()));
}

QCoro::Task<> ListingPicture::load(QPointer<ListingPicture> self, AppContainer *c, QString mediaId)
{
    MediaPicture picture;
    try {
        const std::shared_ptr<MediaApiService> media = mediaApiServiceProvider(*c);
        const std::shared_ptr<MediaContentService> content = mediaContentServiceProvider(*c);
        const MediaInfo info = co_await media->getMedia(mediaId);
        if (!info.downloadUrl)
            throw StateError(QStringLiteral("listing picture not uploaded"));
        // The storage client's options with a cap fit for one listing picture.
        MediaTransferSettings transfers = c->settings().mediaTransfers;
        transfers.maxDownloadBytes = std::min(transfers.maxDownloadBytes, kMaxBytes);
        auto storage = std::make_shared<RestClient>(storageRestOptions(transfers));
        const QString url = *info.downloadUrl;
        // A named local: a capturing lambda as a temporary inside the awaited
        // expression is destroyed twice by this compiler.
        MediaContentService::Fetch fetch = [storage, url]() -> QCoro::Task<QByteArray> {
            const RestResponse response = co_await storage->get(url);
            co_return QByteArray(response.body);
        };
        const PictureRequest request{QSize(kSize, kSize) * 2, PictureRequest::Fit::Cover, 0};
        picture = co_await content->webPicture(url, std::move(fetch), request,
                                               listingPictureLimits(content->settings().pictures));
    } catch (const std::exception &e) {
        qDebug().noquote() << "[GiftFlowSheet] listing picture not loaded:" << e.what();
    }
    if (!self)
        co_return;
    if (picture.ok()) {
        self->m_image = picture.image;
        self->m_state = State::Ready;
    } else {
        self->m_state = State::Failed;
    }
    emit self->changed();
}

RecipientSource::RecipientSource(AppContainer &c, QObject *parent) : QObject(parent)
{
    detach(load(QPointer(this), &c));
}

QCoro::Task<> RecipientSource::load(QPointer<RecipientSource> self, AppContainer *c)
{
    try {
        QList<GiftRecipient> all = co_await loadGiftRecipients(*c);
        if (!self)
            co_return;
        self->m_all = std::move(all);
        self->m_state = State::Ready;
    } catch (...) {
        if (!self)
            co_return;
        self->m_state = State::Failed;
    }
    emit self->changed();
}

void RecipientListModel::setRecipients(QList<GiftRecipient> recipients)
{
    beginResetModel();
    m_rows = std::move(recipients);
    endResetModel();
}

void RecipientListModel::setSelectedId(const QString &accountId)
{
    m_selected = accountId;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole, Qt::AccessibleDescriptionRole});
}

int RecipientListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RecipientListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GiftRecipient &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return r.name;
    case Qt::AccessibleDescriptionRole:
        return r.accountId == m_selected ? mt::kSelected : QString();
    case AccountRole:
        return r.accountId;
    case SelectedRole:
        return r.accountId == m_selected;
    default:
        return {};
    }
}

CheckoutPendingButton::CheckoutPendingButton(const QString &label, QWidget *parent) : QPushButton(label, parent)
{
    setFixedHeight(52);
    setEnabled(false);
    setAccessibleName(label + mt::kDisabledSuffix);
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;}")
                          .arg(cssColor(c.surfaceMuted), cssColor(c.textTertiary)));
    });
}

SelectRecipientPage::SelectRecipientPage(const Listing &listing, ListingPicture *picture, RecipientSource *recipients,
                                         Continue onContinue, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_recipients(recipients), m_continue(std::move(onContinue)),
      m_close(glyphButton(VeltoGlyph::Close, mt::kClose, this)), m_thumb(new ListingThumb(picture, this)),
      m_search(new QLineEdit(this)), m_list(new QListView(this)), m_model(new RecipientListModel(this)),
      m_stateLine(nullptr), m_next(new QPushButton(mt::kNext, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(m_close, &QToolButton::clicked, this, std::move(onClose));
    column->addLayout(sheetHeader(m_close, mt::kGiving, this));

    auto *summary = new QHBoxLayout;
    summary->setContentsMargins(16, 16, 16, 16);
    summary->setSpacing(12);
    summary->addWidget(m_thumb);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch(1);
    texts->addWidget(themedLabel(listing.title, this, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary));
    texts->addWidget(
        themedLabel(marketAmount(listing.priceKrw), this, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary));
    texts->addStretch(1);
    summary->addLayout(texts, 1);
    column->addLayout(summary);

    m_search->setPlaceholderText(mt::kSearchHint);
    m_search->setAccessibleName(mt::kSearchHint);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(44);
    onThemeChanged(m_search, [this] {
        m_search->setFont(VeltoTextStyles::bodyMd().font(VeltoTextStyles::textScale()));
        const QIcon icon = veltoGlyphIcon(VeltoGlyph::Search, 18, veltoColors().textTertiary, devicePixelRatioF());
        for (QAction *a : m_search->actions())
            if (a->objectName() == QLatin1String("search"))
                a->setIcon(icon);
    });
    QAction *searchIcon =
        m_search->addAction(veltoGlyphIcon(VeltoGlyph::Search, 18, veltoColors().textTertiary, devicePixelRatioF()),
                            QLineEdit::LeadingPosition);
    searchIcon->setObjectName(QStringLiteral("search"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
    column->addSpacing(12);
    QLabel *recent = themedLabel(mt::kRecentChats, this, VeltoTextStyles::labelMd(), &VeltoColors::textTertiary);
    recent->setContentsMargins(16, 0, 16, 4);
    column->addWidget(recent);

    m_stateLine = themedLabel(QString(), this, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary);
    m_stateLine->setContentsMargins(16, 8, 16, 8);
    column->addWidget(m_stateLine);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RecipientDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setAccessibleName(mt::kRecentChats);
    m_list->setMaximumHeight(kRecipientListMax);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { select(i.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &i) { select(i.row()); });
    column->addWidget(m_list);
    column->addStretch(1);

    setButtonVariant(m_next, "filled");
    m_next->setFixedHeight(52);
    m_next->setEnabled(false);
    m_next->setAccessibleName(mt::kNext);
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (!m_selectedId.isEmpty())
            m_continue(m_selectedId, m_selectedName);
    });
    auto *nextRow = new QHBoxLayout;
    nextRow->setContentsMargins(16, 16, 16, 16);
    nextRow->addWidget(m_next);
    column->addLayout(nextRow);

    connect(m_search, &QLineEdit::textChanged, this, &SelectRecipientPage::refilter);
    connect(m_recipients, &RecipientSource::changed, this, &SelectRecipientPage::refilter);
    refilter();
    setTabOrder(m_close, m_search);
    setTabOrder(m_search, m_list);
    setTabOrder(m_list, m_next);
}

void SelectRecipientPage::refilter()
{
    switch (m_recipients->state()) {
    case RecipientSource::State::Loading:
        m_stateLine->setText(loadingAnnouncement());
        break;
    case RecipientSource::State::Failed:
        m_stateLine->setText(mt::kPeopleFailed);
        break;
    case RecipientSource::State::Ready:
        m_stateLine->setText(m_recipients->all().isEmpty() ? mt::kNoPeople : QString());
        break;
    }
    m_stateLine->setVisible(!m_stateLine->text().isEmpty());
    m_model->setRecipients(filterGiftRecipients(m_recipients->all(), m_search->text()));
    // Filtering never drops the selection: an entry that no longer shows stays chosen.
    m_model->setSelectedId(m_selectedId);
    const int rows = m_model->rowCount();
    m_list->setFixedHeight(qMin(kRecipientListMax, rows * kRecipientRowHeight));
    m_list->setVisible(rows > 0);
}

void SelectRecipientPage::select(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const GiftRecipient &r = m_model->recipients().at(row);
    m_selectedId = r.accountId;
    m_selectedName = r.name;
    m_model->setSelectedId(m_selectedId);
    m_next->setEnabled(true);
}

WriteMessagePage::WriteMessagePage(const QString &recipientName, const QString &message, std::function<void()> onBack,
                                   QWidget *parent)
    : QWidget(parent), m_back(glyphButton(VeltoGlyph::Back, mt::kBack, this)),
      m_recipient(themedLabel(mt::kRecipientPrefix + recipientName, this, VeltoTextStyles::bodyMd(),
                              &VeltoColors::textPrimary)),
      m_field(new QPlainTextEdit(this)), m_counter(new QLabel(this)),
      m_checkout(new CheckoutPendingButton(mt::kCheckoutPending, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(m_back, &QToolButton::clicked, this, std::move(onBack));
    column->addLayout(sheetHeader(m_back, mt::kGiftMessage, this));
    m_recipient->setContentsMargins(16, 16, 16, 0);
    column->addWidget(m_recipient);
    column->addSpacing(12);

    m_field->setPlaceholderText(mt::kMessageHint);
    m_field->setAccessibleName(mt::kMessageHint);
    m_field->setTabChangesFocus(true);
    m_field->setPlainText(message);
    onThemeChanged(m_field, [this] {
        const QFont font = VeltoTextStyles::bodyMd().font(VeltoTextStyles::textScale());
        m_field->setFont(font);
        // Four lines, then it scrolls.
        m_field->setFixedHeight(int(QFontMetricsF(font).lineSpacing() * 4 + 16));
    });
    limitGraphemes(m_field, kMaxMessage);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setContentsMargins(16, 0, 16, 0);
    fieldColumn->setSpacing(4);
    fieldColumn->addWidget(m_field);
    m_counter->setAlignment(Qt::AlignRight);
    onThemeChanged(m_counter, [this] { styleLabel(m_counter, VeltoTextStyles::bodyXs(), veltoColors().textTertiary); });
    fieldColumn->addWidget(m_counter);
    column->addLayout(fieldColumn);
    const auto count = [this] {
        m_counter->setText(QStringLiteral("%1/%2").arg(graphemeCount(m_field->toPlainText())).arg(kMaxMessage));
        emit messageChanged(m_field->toPlainText());
    };
    connect(m_field, &QPlainTextEdit::textChanged, this, count);
    m_counter->setText(QStringLiteral("%1/%2").arg(graphemeCount(message)).arg(kMaxMessage));

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(16, 16, 16, 16);
    bottom->setSpacing(8);
    bottom->addWidget(themedLabel(mt::kPaymentSoon, this, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary));
    bottom->addWidget(m_checkout);
    column->addStretch(1);
    column->addLayout(bottom);
}

GiftFlowSheet::GiftFlowSheet(AppContainer &c, Listing listing, QWidget *parent)
    : QWidget(parent), m_listing(std::move(listing)), m_picture(new ListingPicture(c, m_listing, this)),
      m_recipients(new RecipientSource(c, this)), m_pages(new QStackedWidget(this))
{
    setAccessibleName(mt::kGiving);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_pages);
    setMinimumHeight(520);
    showSelectRecipient();
}

VeltoBottomSheet *GiftFlowSheet::open(QWidget *anchor, AppContainer &c, Listing listing)
{
    return VeltoBottomSheet::open(anchor, new GiftFlowSheet(c, std::move(listing)), mt::kGiving);
}

void GiftFlowSheet::close()
{
    if (VeltoBottomSheet *sheet = VeltoBottomSheet::current(this))
        sheet->dismiss();
}

void GiftFlowSheet::showSelectRecipient()
{
    m_step = Step::SelectRecipient;
    // A fresh page each time: no search text, no selection.
    auto *page = new SelectRecipientPage(
        m_listing, m_picture, m_recipients,
        [this](const QString &id, const QString &name) {
            m_recipientId = id;
            m_recipientName = name;
            showWriteMessage();
        },
        [this] { close(); }, m_pages);
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    if (m_messagePage)
        m_messagePage->deleteLater();
    m_recipientPage = page;
    page->searchField()->setFocus(Qt::OtherFocusReason);
}

void GiftFlowSheet::showWriteMessage()
{
    m_step = Step::WriteMessage;
    auto *page = new WriteMessagePage(
        m_recipientName, m_message, [this] { showSelectRecipient(); }, m_pages);
    connect(page, &WriteMessagePage::messageChanged, this, [this](const QString &text) { m_message = text; });
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    if (m_recipientPage)
        m_recipientPage->deleteLater();
    m_messagePage = page;
    page->messageField()->setFocus(Qt::OtherFocusReason);
}

} // namespace velto
