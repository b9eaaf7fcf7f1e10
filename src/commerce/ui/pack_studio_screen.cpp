#include "commerce/ui/pack_studio_screen.h"

#include "commerce/ui/commerce_texts.h"
#include "core/friendly_error.h"
#include "foundation/api_exception.h"
#include "messaging/media_api_service.h"
#include "messaging/messaging_providers.h"
#include "platform/file_picker.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/scroll_column.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace stext = commerce_text;

namespace {

const QStringList &studioTypes()
{
    static const QStringList types{content_wire::emoticon, content_wire::webtoon, content_wire::video,
                                   content_wire::anime};
    return types;
}

// Three numbered circles with their labels; for display only.
class StudioStepIndicator : public QWidget {
public:
    explicit StudioStepIndicator(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(64);
        setFocusPolicy(Qt::NoFocus);
        setStep(0);
    }
    void setStep(int step)
    {
        m_step = step;
        const QString labels[] = {stext::stepInfo(), stext::stepAssets(), stext::stepPublish()};
        setAccessibleName(stext::stepOf(step + 1, labels[step]));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &colors = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString labels[] = {stext::stepInfo(), stext::stepAssets(), stext::stepPublish()};
        constexpr int kCircle = 28;
        constexpr int kLine = 40;
        constexpr int kSlot = 56;
        const int total = 3 * kSlot + 2 * kLine;
        int x = (width() - total) / 2;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) {
                p.setPen(QPen(i <= m_step ? colors.accent : colors.border, 2));
                p.drawLine(QPointF(x, 8 + kCircle / 2.0), QPointF(x + kLine, 8 + kCircle / 2.0));
                x += kLine;
            }
            const QRectF circle(x + (kSlot - kCircle) / 2.0, 8, kCircle, kCircle);
            const bool reached = i <= m_step;
            p.setPen(reached ? Qt::NoPen : QPen(colors.border, 1.5));
            p.setBrush(reached ? colors.accent : Qt::transparent);
            p.drawEllipse(circle);
            p.setFont(VeltoTextStyles::labelMd().font());
            p.setPen(reached ? colors.onAccent : colors.textTertiary);
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
            p.setFont(VeltoTextStyles::bodyXs().font());
            p.setPen(i == m_step ? colors.accent : colors.textSecondary);
            p.drawText(QRectF(x, 8 + kCircle + 4, kSlot, 18), Qt::AlignCenter, labels[i]);
            x += kSlot;
        }
    }

private:
    int m_step = 0;
};

// The 64 by 64 picture of the publish summary: a glyph, or an image icon.
class StudioThumbnail : public QWidget {
public:
    explicit StudioThumbnail(QWidget *parent) : QWidget(parent) { setFixedSize(64, 64); }
    void setGlyph(std::optional<QString> glyph)
    {
        m_glyph = std::move(glyph);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VeltoColors &colors = veltoColors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surfaceMuted);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        if (m_glyph) {
            QFont f = VeltoTextStyles::bodyMd().font();
            f.setPixelSize(28);
            p.setFont(f);
            p.setPen(colors.textPrimary);
            p.drawText(rect(), Qt::AlignCenter, *m_glyph);
        } else {
            paintVeltoGlyph(p, QRectF(20, 20, 24, 24), VeltoGlyph::Image, colors.textTertiary);
        }
    }

private:
    std::optional<QString> m_glyph;
};

// A running upload that failed after the studio closed: the creator saw it listed,
// so the window the studio was shown in says it is not in the draft.
void tellNotAttached(const QPointer<QWidget> &window, const QString &file)
{
    if (window)
        VeltoToast::show(window, stext::notAttachedAfterClose(file));
}

QLabel *studioHeading(const QString &text, QWidget *parent)
{
    return themedLabel(text, parent, VeltoTextStyles::labelLg(), &VeltoColors::textPrimary);
}

QLabel *studioCaption(const QString &text, QWidget *parent)
{
    return themedLabel(text, parent, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary);
}

// A counter under a limited field: what the user sees as characters, out of the limit.
QLabel *studioCounter(QWidget *parent, int max)
{
    auto *counter = studioCaption(QStringLiteral("0/%1").arg(max), parent);
    counter->setAlignment(Qt::AlignRight);
    return counter;
}

} // namespace

QString PackStudioScreen::guessMime(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("mp4"))
        return QStringLiteral("video/mp4");
    return QStringLiteral("image/png");
}

int PackStudioScreen::limitFor(const QString &contentType)
{
    return contentType == content_wire::emoticon ? kEmoticonLimit : kPageLimit;
}

PackStudioScreen::PackStudioScreen(AppContainer &c, NavigatorModel *nav, quint64 pageKey, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_pageKey(pageKey)
{
    setAccessibleName(stext::studioTitle());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(stext::studioTitle(), this);
    m_close = bar->addBackButton([this] { closeStudio(); });
    m_close->setText(QString());
    m_close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 20, veltoColors().textPrimary, devicePixelRatioF()));
    m_close->setToolTip(stext::close());
    m_close->setAccessibleName(stext::close());
    m_saveDraft = bar->addAction(QIcon(), stext::saveDraft(), [this] { closeStudio(); });
    m_saveDraft->setText(stext::saveDraft());
    m_saveDraft->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_saveDraft->hide();
    outer->addWidget(bar);
    m_indicator = new StudioStepIndicator(this);
    outer->addWidget(m_indicator);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    outer->addWidget(divider);
    m_steps = new QStackedWidget(this);
    outer->addWidget(m_steps, 1);
    m_steps->addWidget(buildMetaStep());
    m_steps->addWidget(buildAssetsStep());
    m_steps->addWidget(buildPublishStep());
    render();
}

PackStudioScreen::~PackStudioScreen() = default;

QWidget *PackStudioScreen::buildMetaStep()
{
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 8);
    QWidget *page = body.content;
    QVBoxLayout *column = body.column;
    column->addWidget(studioHeading(stext::nameLabel(), page));
    m_name = new QLineEdit(page);
    m_name->setPlaceholderText(stext::nameHint());
    m_name->setAccessibleName(stext::nameLabel());
    limitGraphemes(m_name, 40);
    column->addWidget(m_name);
    QLabel *nameCounter = studioCounter(page, 40);
    column->addWidget(nameCounter);
    connect(m_name, &QLineEdit::textChanged, nameCounter,
            [nameCounter](const QString &t) { nameCounter->setText(QStringLiteral("%1/40").arg(graphemeCount(t))); });

    column->addWidget(studioHeading(stext::descriptionLabel(), page));
    m_description = new QPlainTextEdit(page);
    m_description->setPlaceholderText(stext::descriptionHint());
    m_description->setAccessibleName(stext::descriptionLabel());
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(3 * m_description->fontMetrics().lineSpacing() + 16);
    limitGraphemes(m_description, 200);
    column->addWidget(m_description);
    QLabel *descriptionCounter = studioCounter(page, 200);
    column->addWidget(descriptionCounter);
    connect(m_description, &QPlainTextEdit::textChanged, descriptionCounter, [this, descriptionCounter] {
        descriptionCounter->setText(QStringLiteral("%1/200").arg(graphemeCount(m_description->toPlainText())));
    });
    // The keyboard's action key goes on to the description.
    connect(m_name, &QLineEdit::returnPressed, m_description, [this] { m_description->setFocus(); });

    column->addWidget(studioHeading(stext::contentTypeHeading(), page));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_types = new QButtonGroup(this);
    m_types->setExclusive(true);
    for (const QString &type : studioTypes()) {
        auto *chip = new QPushButton(stext::contentTypeLabel(type), page);
        setButtonVariant(chip, "tab");
        chip->setAccessibleName(stext::contentTypeLabel(type));
        chip->setCheckable(true);
        chip->setProperty("contentType", type);
        m_types->addButton(chip);
        chips->addWidget(chip);
        connect(chip, &QPushButton::toggled, this, [this, chip, type](bool on) {
            chip->setAccessibleDescription(on ? QStringLiteral("선택됨") : QString());
            if (on)
                m_contentType = type;
        });
    }
    chips->addStretch(1);
    column->addLayout(chips);
    typeChip(content_wire::emoticon)->setChecked(true);

    column->addSpacing(12);
    m_createButton = new VeltoBusyButton(stext::nextToAssets(), "filled", page);
    m_createButton->setFixedHeight(52);
    m_createButton->setAccessibleName(stext::nextToAssets());
    connect(m_createButton, &QPushButton::clicked, this, [this] { createDraft(QPointer(this)); });
    column->addWidget(m_createButton);
    column->addStretch(1);
    return body.scroll;
}

QWidget *PackStudioScreen::buildAssetsStep()
{
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 12);
    QWidget *page = body.content;
    QVBoxLayout *column = body.column;

    // Emoticons: glyphs and single images.
    m_emoticonEditor = new QWidget(page);
    {
        auto *editor = new QVBoxLayout(m_emoticonEditor);
        editor->setContentsMargins(0, 0, 0, 0);
        editor->setSpacing(8);
        editor->addWidget(studioCaption(stext::emoticonCaption(), m_emoticonEditor));
        auto *scroll = new QScrollArea(m_emoticonEditor);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMaximumHeight(160);
        scroll->setFocusPolicy(Qt::NoFocus);
        m_tileArea = new QWidget;
        m_tiles = new QGridLayout(m_tileArea);
        m_tiles->setContentsMargins(0, 0, 0, 0);
        m_tiles->setSpacing(4);
        m_tiles->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->setWidget(m_tileArea);
        m_tileScroll = scroll;
        editor->addWidget(scroll);
        auto *row = new QHBoxLayout;
        m_glyph = new QLineEdit(m_emoticonEditor);
        m_glyph->setPlaceholderText(stext::glyphHint());
        m_glyph->setAccessibleName(stext::glyphHint());
        limitGraphemes(m_glyph, 8);
        row->addWidget(m_glyph, 1);
        m_addGlyph = veltoButton(VeltoButtonKind::Outlined, stext::addGlyph(), m_emoticonEditor);
        row->addWidget(m_addGlyph);
        editor->addLayout(row);
        connect(m_addGlyph, &QPushButton::clicked, this, [this] { addGlyph(QPointer(this)); });
        connect(m_glyph, &QLineEdit::returnPressed, this, [this] {
            if (m_addGlyph->isEnabled())
                addGlyph(QPointer(this));
        });
        m_uploadImage = veltoButton(VeltoButtonKind::Outlined, stext::uploadImage(), m_emoticonEditor);
        m_uploadImage->setIcon(veltoGlyphIcon(VeltoGlyph::Image, 18, veltoColors().textPrimary, devicePixelRatioF()));
        connect(m_uploadImage, &QPushButton::clicked, this, [this] { pickAndUploadImages(QPointer(this), false); });
        editor->addWidget(m_uploadImage);
        editor->addWidget(studioCaption(stext::emoticonFormats(), m_emoticonEditor));
    }
    column->addWidget(m_emoticonEditor);

    // Webtoons: pages, several per pick.
    m_webtoonEditor = new QWidget(page);
    {
        auto *editor = new QVBoxLayout(m_webtoonEditor);
        editor->setContentsMargins(0, 0, 0, 0);
        editor->setSpacing(8);
        editor->addWidget(studioCaption(stext::webtoonCaption(), m_webtoonEditor));
        m_firstPage = veltoButton(VeltoButtonKind::Outlined, stext::addPage(), m_webtoonEditor);
        m_firstPage->setIcon(veltoGlyphIcon(VeltoGlyph::AddPhoto, 18, veltoColors().textPrimary, devicePixelRatioF()));
        connect(m_firstPage, &QPushButton::clicked, this, [this] { pickAndUploadImages(QPointer(this), true); });
        editor->addWidget(m_firstPage);
        auto *strip = new QScrollArea(m_webtoonEditor);
        strip->setWidgetResizable(true);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setFixedHeight(156);
        strip->setFocusPolicy(Qt::NoFocus);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pageRow = new QWidget;
        auto *row = new QHBoxLayout(m_pageRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_addPageCard = veltoButton(VeltoButtonKind::Outlined, stext::addPage(), m_pageRow);
        m_addPageCard->setFixedSize(100, 140);
        connect(m_addPageCard, &QPushButton::clicked, this, [this] { pickAndUploadImages(QPointer(this), true); });
        row->addWidget(m_addPageCard);
        row->addStretch(1);
        strip->setWidget(m_pageRow);
        m_pageStrip = strip;
        editor->addWidget(strip);
    }
    column->addWidget(m_webtoonEditor);

    // Videos and animations: one file.
    m_videoEditor = new QWidget(page);
    {
        auto *editor = new QVBoxLayout(m_videoEditor);
        editor->setContentsMargins(0, 0, 0, 0);
        editor->setSpacing(8);
        m_videoCaption = studioCaption(QString(), m_videoEditor);
        editor->addWidget(m_videoCaption);
        m_videoBox = new QFrame(m_videoEditor);
        m_videoBox->setFixedHeight(160);
        m_videoBox->setFrameShape(QFrame::StyledPanel);
        m_videoBox->setFocusPolicy(Qt::TabFocus);
        auto *box = new QVBoxLayout(m_videoBox);
        box->addStretch(1);
        m_videoLabel =
            themedLabel(QString(), m_videoBox, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary, Qt::AlignHCenter);
        box->addWidget(m_videoLabel);
        m_removeVideo = veltoButton(VeltoButtonKind::Text, stext::removeVideo(), m_videoBox);
        connect(m_removeVideo, &QPushButton::clicked, this, [this] {
            if (!m_assets.isEmpty())
                removeLocalAsset(m_assets.constFirst().key);
        });
        box->addWidget(m_removeVideo, 0, Qt::AlignHCenter);
        box->addStretch(1);
        editor->addWidget(m_videoBox);
        m_pickVideo = veltoButton(VeltoButtonKind::Outlined, stext::pickFile(), m_videoEditor);
        connect(m_pickVideo, &QPushButton::clicked, this, [this] { pickAndUploadVideo(QPointer(this)); });
        editor->addWidget(m_pickVideo);
        m_uploadingRow = studioCaption(stext::uploading(), m_videoEditor);
        m_uploadingRow->setAccessibleName(stext::uploading());
        editor->addWidget(m_uploadingRow);
    }
    column->addWidget(m_videoEditor);

    column->addSpacing(8);
    m_nextToPublish = veltoButton(VeltoButtonKind::Filled, stext::nextToPublish(), page);
    m_nextToPublish->setFixedHeight(52);
    connect(m_nextToPublish, &QPushButton::clicked, this, [this] { nextToPublish(); });
    column->addWidget(m_nextToPublish);
    column->addWidget(studioCaption(stext::assetsRequired(), page));
    column->addStretch(1);
    return body.scroll;
}

QWidget *PackStudioScreen::buildPublishStep()
{
    const ScrollColumn body = makeScrollColumn(this, QMargins(16, 16, 16, 16), 8);
    QWidget *page = body.content;
    QVBoxLayout *column = body.column;

    auto *summary = new QFrame(page);
    summary->setFrameShape(QFrame::StyledPanel);
    auto *summaryRow = new QHBoxLayout(summary);
    auto *thumbnail = new StudioThumbnail(summary);
    m_thumbnail = thumbnail;
    summaryRow->addWidget(thumbnail);
    auto *summaryText = new QVBoxLayout;
    m_summaryName = themedLabel(QString(), summary, VeltoTextStyles::titleSm(), &VeltoColors::textPrimary);
    m_summaryLine = themedLabel(QString(), summary, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary);
    summaryText->addWidget(m_summaryName);
    summaryText->addWidget(m_summaryLine);
    summaryRow->addLayout(summaryText, 1);
    column->addWidget(summary);

    column->addSpacing(8);
    column->addWidget(studioHeading(stext::priceLabel(), page));
    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(themedLabel(stext::pricePrefix(), page, VeltoTextStyles::bodyMd(), &VeltoColors::textPrimary));
    m_price = new QLineEdit(QStringLiteral("0"), page);
    m_price->setPlaceholderText(QStringLiteral("0"));
    m_price->setAccessibleName(stext::priceLabel());
    m_price->setFixedWidth(180);
    m_price->setInputMethodHints(Qt::ImhDigitsOnly);
    m_price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_price));
    connect(m_price, &QLineEdit::textEdited, this, [this] {
        if (m_publishError) {
            m_publishError.reset();
            render();
        }
    });
    priceRow->addWidget(m_price);
    priceRow->addStretch(1);
    column->addLayout(priceRow);
    column->addWidget(studioCaption(stext::priceFreeCaption(), page));

    column->addSpacing(8);
    column->addWidget(studioHeading(stext::ratingLabel(), page));
    m_ratingAll = new QRadioButton(stext::ratingAll(), page);
    m_ratingAll->setAccessibleName(stext::ratingAll());
    m_ratingAdult = new QRadioButton(stext::ratingAdult(), page);
    m_ratingAdult->setAccessibleName(stext::ratingAdult());
    m_ratingAll->setChecked(true);
    column->addWidget(m_ratingAll);
    column->addWidget(m_ratingAdult);
    connect(m_ratingAll, &QRadioButton::clicked, this, [this] { selectRating(kRatingAll); });
    connect(m_ratingAdult, &QRadioButton::clicked, this, [this] { selectRating(kRatingAdult); });

    m_calloutBox = new QFrame(page);
    m_calloutBox->setObjectName(QStringLiteral("studioCallout"));
    {
        auto *box = new QVBoxLayout(m_calloutBox);
        box->setContentsMargins(14, 12, 12, 12);
        QLabel *notice =
            themedLabel(stext::ratingCallout(), m_calloutBox, VeltoTextStyles::bodySm(), &VeltoColors::warningText);
        box->addWidget(notice);
        m_calloutError = themedLabel(QString(), m_calloutBox, VeltoTextStyles::bodyXs(), &VeltoColors::warningText);
        box->addWidget(m_calloutError);
        m_switchToAll = veltoButton(VeltoButtonKind::Text, stext::switchToAll(), m_calloutBox);
        box->addWidget(m_switchToAll, 0, Qt::AlignLeft);
        connect(m_switchToAll, &QPushButton::clicked, this, [this] {
            m_rating = kRatingAll;
            m_callout = false;
            m_publishError.reset();
            render();
        });
        onThemeChanged(m_calloutBox, [this] {
            const VeltoColors &colors = veltoColors();
            m_calloutBox->setStyleSheet(
                QStringLiteral("#studioCallout{background:%1;border:none;border-left:2px solid %2;}")
                    .arg(cssColor(colors.warningSurface), cssColor(colors.warningBorder)));
        });
    }
    column->addWidget(m_calloutBox);

    m_inlineError = new QFrame(page);
    m_inlineError->setObjectName(QStringLiteral("studioInlineError"));
    {
        auto *box = new QVBoxLayout(m_inlineError);
        box->setContentsMargins(12, 10, 12, 10);
        m_inlineErrorText = themedLabel(QString(), m_inlineError, VeltoTextStyles::bodySm(), &VeltoColors::danger);
        box->addWidget(m_inlineErrorText);
        onThemeChanged(m_inlineError, [this] {
            m_inlineError->setStyleSheet(QStringLiteral("#studioInlineError{border:1px solid %1;border-radius:8px;}")
                                             .arg(cssColor(veltoColors().danger)));
        });
    }
    column->addWidget(m_inlineError);

    column->addSpacing(8);
    m_publishButton = new VeltoBusyButton(stext::publish(), "filled", page);
    m_publishButton->setFixedHeight(52);
    m_publishButton->setAccessibleName(stext::publish());
    connect(m_publishButton, &QPushButton::clicked, this, [this] { publish(QPointer(this)); });
    column->addWidget(m_publishButton);
    column->addWidget(studioCaption(stext::publishCaption(), page));
    column->addStretch(1);
    return body.scroll;
}

QAbstractButton *PackStudioScreen::typeChip(const QString &contentType) const
{
    for (QAbstractButton *b : m_types->buttons())
        if (b->property("contentType").toString() == contentType)
            return b;
    return nullptr;
}

QWidget *PackStudioScreen::entryWidget(const QString &key) const
{
    for (QWidget *w : m_entryWidgets)
        if (w->property("entryKey").toString() == key)
            return w;
    return nullptr;
}

QAbstractButton *PackStudioScreen::removeControl(const QString &key) const
{
    if (m_contentType == content_wire::video || m_contentType == content_wire::anime) {
        return !m_assets.isEmpty() && m_assets.constFirst().key == key && !m_removeVideo->isHidden() ? m_removeVideo
                                                                                                     : nullptr;
    }
    QWidget *w = entryWidget(key);
    return w ? w->findChild<QAbstractButton *>(QStringLiteral("studioRemove")) : nullptr;
}

QString PackStudioScreen::freshKey()
{
    // The time alone repeats within one selection; the sequence keeps keys apart.
    return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QLatin1Char('-') +
           QString::number(++m_keySequence);
}

bool PackStudioScreen::hasEntry(const QString &key) const
{
    return std::any_of(m_assets.cbegin(), m_assets.cend(), [&key](const AssetEntry &e) { return e.key == key; });
}

void PackStudioScreen::removeLocalAsset(const QString &key)
{
    // Only an entry the service does not hold yet can go: the service has no way to
    // take an asset back, so an attached one stays on the list it is published with.
    m_assets.removeIf([&key](const AssetEntry &e) { return e.key == key && !e.attached; });
    render();
}

void PackStudioScreen::nextToPublish()
{
    if (m_busy || m_assets.isEmpty())
        return;
    m_step = 2;
    render();
}

void PackStudioScreen::selectRating(const QString &rating)
{
    m_rating = rating;
    m_callout = rating == kRatingAdult;
    m_publishError.reset();
    render();
}

void PackStudioScreen::closeStudio()
{
    if (m_nav)
        m_nav->closePage(m_pageKey);
}

void PackStudioScreen::render()
{
    static_cast<StudioStepIndicator *>(m_indicator)->setStep(m_step);
    m_steps->setCurrentIndex(m_step);
    m_saveDraft->setVisible(m_draft.has_value());

    // Details.
    m_createButton->setBusy(m_busy && m_step == 0);
    m_createButton->setEnabled(!m_busy);

    // Assets.
    const bool emoticon = m_contentType == content_wire::emoticon;
    const bool webtoon = m_contentType == content_wire::webtoon;
    const bool video = m_contentType == content_wire::video || m_contentType == content_wire::anime;
    m_emoticonEditor->setVisible(emoticon);
    m_webtoonEditor->setVisible(webtoon);
    m_videoEditor->setVisible(video);
    const bool room = m_assets.size() < limitFor(m_contentType);
    m_addGlyph->setEnabled(!m_busy && room);
    m_uploadImage->setEnabled(!m_busy && room);
    m_firstPage->setVisible(m_assets.isEmpty());
    m_firstPage->setEnabled(!m_busy);
    m_pageStrip->setVisible(!m_assets.isEmpty());
    m_addPageCard->setEnabled(room);
    m_videoCaption->setText(stext::videoCaption(m_contentType == content_wire::anime));
    m_videoBox->setVisible(!m_assets.isEmpty());
    m_pickVideo->setVisible(m_assets.isEmpty());
    m_pickVideo->setEnabled(!m_busy);
    m_uploadingRow->setVisible(m_busy && m_assets.isEmpty() && video);
    if (!m_assets.isEmpty()) {
        const AssetEntry &first = m_assets.constFirst();
        m_videoLabel->setText(first.label);
        m_removeVideo->setVisible(!first.attached);
        m_videoBox->setAccessibleName(first.label);
        m_videoBox->setAccessibleDescription(first.attached ? stext::assetAttachedNote() : stext::assetUploadingNote());
    }
    m_nextToPublish->setEnabled(!m_busy && !m_assets.isEmpty());
    renderEntries();

    // Publish: the summary counts what the pack holds on the service.
    m_summaryName->setText(m_draft ? m_draft->name : QString());
    const auto attached =
        std::count_if(m_assets.cbegin(), m_assets.cend(), [](const AssetEntry &e) { return e.attached; });
    m_summaryLine->setText(stext::summaryLine(stext::contentTypeLabel(m_contentType), attached));
    std::optional<QString> thumb;
    if (emoticon && !m_assets.isEmpty())
        thumb = m_assets.constFirst().glyph.value_or(QStringLiteral("🙂"));
    static_cast<StudioThumbnail *>(m_thumbnail)->setGlyph(thumb);
    m_ratingAll->setChecked(m_rating == kRatingAll);
    m_ratingAdult->setChecked(m_rating == kRatingAdult);
    m_calloutBox->setVisible(m_callout);
    m_calloutError->setVisible(m_publishError.has_value());
    m_calloutError->setText(m_publishError.value_or(QString()));
    m_inlineError->setVisible(m_publishError.has_value() && !m_callout);
    m_inlineErrorText->setText(m_publishError.value_or(QString()));
    m_publishButton->setBusy(m_busy && m_step == 2);
    m_publishButton->setEnabled(!m_busy && m_rating != kRatingAdult);
}

void PackStudioScreen::renderEntries()
{
    qDeleteAll(m_entryWidgets);
    m_entryWidgets.clear();
    const bool emoticon = m_contentType == content_wire::emoticon;
    const bool webtoon = m_contentType == content_wire::webtoon;
    if (!emoticon && !webtoon)
        return;
    const VeltoColors &colors = veltoColors();
    auto *row = static_cast<QHBoxLayout *>(m_pageRow->layout());
    for (qsizetype i = 0; i < m_assets.size(); ++i) {
        const AssetEntry &entry = m_assets[i];
        const bool uploading = m_uploadingKey == entry.key;
        auto *cell = new QFrame(emoticon ? m_tileArea : m_pageRow);
        cell->setProperty("entryKey", entry.key);
        cell->setObjectName(QStringLiteral("studioEntry"));
        cell->setFixedSize(emoticon ? QSize(52, 52) : QSize(100, 140));
        cell->setFocusPolicy(Qt::TabFocus);
        cell->setStyleSheet(QStringLiteral("#studioEntry{background:%1;border:1px solid %2;border-radius:10px;}")
                                .arg(cssColor(colors.surfaceMuted), cssColor(colors.border)));
        const QString name = webtoon ? stext::pageNumber(int(i) + 1) : entry.label;
        cell->setAccessibleName(webtoon ? name + QStringLiteral(", ") + entry.label : name);
        cell->setAccessibleDescription(uploading        ? stext::assetUploadingNote()
                                       : entry.attached ? stext::assetAttachedNote()
                                                        : QString());
        auto *inner = new QVBoxLayout(cell);
        inner->setContentsMargins(2, 2, 2, 2);
        if (uploading) {
            inner->addWidget(new ProgressRing(18, 2, cell), 0, Qt::AlignCenter);
        } else if (entry.glyph) {
            auto *glyph = new QLabel(*entry.glyph, cell);
            QFont f = glyph->font();
            f.setPixelSize(26);
            glyph->setFont(f);
            glyph->setAlignment(Qt::AlignCenter);
            inner->addWidget(glyph);
        } else {
            auto *icon = new QLabel(cell);
            icon->setPixmap(veltoGlyph(VeltoGlyph::Image, 22, colors.textTertiary, devicePixelRatioF()));
            icon->setAlignment(Qt::AlignCenter);
            inner->addWidget(icon);
            if (webtoon)
                inner->addWidget(new QLabel(name, cell), 0, Qt::AlignCenter);
        }
        if (!uploading && !entry.attached) {
            auto *badge = new QToolButton(cell);
            badge->setObjectName(QStringLiteral("studioRemove"));
            badge->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 10, colors.onAccent, devicePixelRatioF()));
            badge->setAccessibleName(stext::removeAsset(name));
            badge->setToolTip(stext::removeAsset(name));
            badge->setFixedSize(18, 18);
            badge->move(cell->width() - 20, 2);
            const QString key = entry.key;
            // Queued: the list is drawn again, and the badge goes with its tile.
            connect(
                badge, &QToolButton::clicked, this, [this, key] { removeLocalAsset(key); }, Qt::QueuedConnection);
        }
        if (emoticon)
            m_tiles->addWidget(cell, int(i / 6), int(i % 6));
        else
            row->insertWidget(int(i), cell);
        m_entryWidgets.append(cell);
    }
}

QCoro::Task<> PackStudioScreen::createDraft(QPointer<PackStudioScreen> self)
{
    const QString name = self->m_name->text().trimmed();
    if (name.isEmpty()) {
        VeltoToast::show(self, stext::nameRequired());
        co_return;
    }
    if (self->m_busy)
        co_return;
    const QString description = self->m_description->toPlainText().trimmed();
    const QString type = self->m_contentType;
    self->m_busy = true;
    self->render();
    const std::shared_ptr<ContentApiService> content = contentApiServiceProvider(self->m_c);
    try {
        ContentPack pack = co_await content->createContentPack(
            name, type, description.isEmpty() ? std::nullopt : std::optional<QString>(description));
        if (!self)
            co_return;
        self->m_draft = std::move(pack);
        self->m_step = 1;
        self->m_busy = false;
        self->render();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self)
            co_return;
        self->m_busy = false;
        self->render();
        VeltoToast::show(self, stext::createFailed(friendlyError(error)));
    }
}

QCoro::Task<> PackStudioScreen::addGlyph(QPointer<PackStudioScreen> self)
{
    const QString glyph = self->m_glyph->text().trimmed();
    if (glyph.isEmpty() || !self->m_draft || self->m_busy)
        co_return;
    self->m_busy = true;
    self->render();
    const std::shared_ptr<ContentApiService> content = contentApiServiceProvider(self->m_c);
    try {
        co_await content->addPackAsset(self->m_draft->packId, std::nullopt, glyph);
        if (!self)
            co_return;
        // Each addition is its own entry, even when the glyph repeats.
        self->m_assets.append(AssetEntry::ofGlyph(self->freshKey(), glyph));
        self->m_glyph->clear();
        self->m_busy = false;
        self->render();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self)
            co_return;
        self->m_busy = false;
        self->render();
        VeltoToast::show(self, stext::addFailed(friendlyError(error)));
    }
}

QCoro::Task<bool> PackStudioScreen::uploadAndAttach(QPointer<PackStudioScreen> self, PickedFile file, QString mime,
                                                    QString key, QString packId, std::shared_ptr<MediaApiService> media,
                                                    std::shared_ptr<ContentApiService> content)
{
    const QByteArray bytes = file.read();
    const MediaCreated created = co_await media->createMedia(false, mime, bytes.size());
    co_await media->uploadBytes(bytes, mime, created.uploadUrl);
    co_await media->finalizeMedia(created.mediaId);
    // What the creator removed meanwhile is not attached: the service could never take
    // it back out of the pack. An upload the studio was closed (or kept as a draft)
    // over was still listed when the creator left: it goes into the draft.
    if (self && !self->hasEntry(key))
        co_return false;
    co_await content->addPackAsset(packId, created.gcsUri, std::nullopt);
    co_return true;
}

QCoro::Task<> PackStudioScreen::pickAndUploadImages(QPointer<PackStudioScreen> self, bool several)
{
    if (!self->m_draft)
        co_return;
    const QString packId = self->m_draft->packId;
    const std::shared_ptr<FilePicker> picker = filePickerProvider(self->m_c);
    const QList<PickedFile> files = co_await picker->pickImages(self, several);
    if (!self)
        co_return;
    const std::shared_ptr<MediaApiService> media = lifeMediaApiServiceProvider(self->m_c);
    const std::shared_ptr<ContentApiService> content = contentApiServiceProvider(self->m_c);
    // Where a failure is told once the studio has closed over a running upload.
    const QPointer<QWidget> window(self->window() == self.data() ? nullptr : self->window());
    for (const PickedFile &file : files) {
        if (!self || self->m_assets.size() >= limitFor(self->m_contentType))
            co_return;
        const QString key = self->freshKey();
        self->m_assets.append(AssetEntry::ofFile(key, file.label));
        self->m_uploadingKey = key;
        self->render();
        bool failed = false;
        bool attached = false;
        try {
            attached = co_await uploadAndAttach(self, file, guessMime(file.label), key, packId, media, content);
        } catch (...) {
            failed = true;
        }
        if (!self) {
            if (failed)
                tellNotAttached(window, file.label);
            co_return;
        }
        if (self->m_uploadingKey == key)
            self->m_uploadingKey.reset();
        if (attached) {
            for (AssetEntry &e : self->m_assets)
                if (e.key == key)
                    e = e.asUploaded();
        } else {
            self->m_assets.removeIf([&key](const AssetEntry &e) { return e.key == key; });
        }
        self->render();
        if (failed)
            VeltoToast::show(self, stext::uploadFailed(file.label));
    }
}

QCoro::Task<> PackStudioScreen::pickAndUploadVideo(QPointer<PackStudioScreen> self)
{
    if (!self->m_draft || self->m_busy)
        co_return;
    const QString packId = self->m_draft->packId;
    const std::shared_ptr<FilePicker> picker = filePickerProvider(self->m_c);
    const std::optional<PickedFile> file = co_await picker->pickVideo(self);
    if (!self || !file || self->m_busy)
        co_return;
    const std::shared_ptr<MediaApiService> media = lifeMediaApiServiceProvider(self->m_c);
    const std::shared_ptr<ContentApiService> content = contentApiServiceProvider(self->m_c);
    const QPointer<QWidget> window(self->window() == self.data() ? nullptr : self->window());
    const QString key = self->freshKey();
    self->m_assets.append(AssetEntry::ofFile(key, file->label));
    self->m_uploadingKey = key;
    self->m_busy = true;
    self->render();
    const QString mime =
        file->label.endsWith(QLatin1String(".gif")) ? QStringLiteral("image/gif") : QStringLiteral("video/mp4");
    std::exception_ptr error;
    bool attached = false;
    try {
        attached = co_await uploadAndAttach(self, *file, mime, key, packId, media, content);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        if (error)
            tellNotAttached(window, file->label);
        co_return;
    }
    if (self->m_uploadingKey == key)
        self->m_uploadingKey.reset();
    self->m_busy = false;
    if (attached) {
        for (AssetEntry &e : self->m_assets)
            if (e.key == key)
                e = e.asUploaded();
    } else {
        self->m_assets.removeIf([&key](const AssetEntry &e) { return e.key == key; });
    }
    self->render();
    if (error)
        VeltoToast::show(self, stext::uploadFailed(friendlyError(error)));
}

QCoro::Task<> PackStudioScreen::publish(QPointer<PackStudioScreen> self)
{
    if (!self->m_draft || self->m_busy)
        co_return;
    if (self->m_rating == kRatingAdult) {
        self->m_callout = true;
        self->render();
        co_return;
    }
    const QString priceText = self->m_price->text().trimmed();
    qint64 price = 0;
    if (!priceText.isEmpty()) {
        bool ok = false;
        price = priceText.toLongLong(&ok);
        // Too many digits to be a price: refused here rather than read as free.
        if (!ok || price < 0) {
            self->m_publishError = stext::priceTooLarge();
            self->render();
            co_return;
        }
    }
    self->m_busy = true;
    self->m_publishError.reset();
    self->render();
    const std::shared_ptr<ContentApiService> content = contentApiServiceProvider(self->m_c);
    try {
        co_await content->updateContentPack(self->m_draft->packId, price, kRatingAll);
        if (!self)
            co_return;
        VeltoToast::show(self->window(), stext::published());
        self->closeStudio();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        self->m_busy = false;
        if (e.status() == 403) {
            self->m_rating = kRatingAdult;
            self->m_callout = true;
            self->m_publishError = stext::publishForbidden();
        } else {
            self->m_publishError = stext::publishFailed();
        }
        self->render();
    } catch (...) {
        if (!self)
            co_return;
        self->m_busy = false;
        self->m_publishError = stext::publishFailed();
        self->render();
    }
}

void PackStudioScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        closeStudio();
        return;
    }
    // Arrows move between the content type chips.
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && m_step == 0) {
        const QList<QAbstractButton *> chips = m_types->buttons();
        const qsizetype at = chips.indexOf(qobject_cast<QAbstractButton *>(focusWidget()));
        if (at >= 0) {
            const qsizetype next = (at + (e->key() == Qt::Key_Right ? 1 : chips.size() - 1)) % chips.size();
            chips[next]->setFocus();
            chips[next]->setChecked(true);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void PackStudioScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), veltoColors().background);
}

QCoro::Task<> openPackStudio(AppContainer &c, NavigatorModel &nav)
{
    QPointer<NavigatorModel> navigator(&nav);
    AppContainer *container = &c;
    co_await nav.pushPageAndWait(
        [container, navigator](quint64 key) { return new PackStudioScreen(*container, navigator, key); });
}

} // namespace velto
