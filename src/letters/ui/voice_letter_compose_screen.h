#pragma once
// Recording a voice letter of at most 30 s, hearing it back, choosing tags and an
// audience, and letting it drift into the pool. A letter is checked on the device
// before it goes, through a live transcript; where no transcriber is available (as
// on this desktop) the screen says so and offers nothing else.
#include "letters/voice_letters_api_service.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;

namespace velto {

class AppContainer;
class AudioPlayer;
class MediaApiService;
class NavigatorModel;
class PaperBoatWater;
class VeltoBusyButton;
class VoiceLetterTranscriber;
class VoiceRecorderButton;

class VoiceLetterComposeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxTakeMs = 30000;
    static constexpr int kMaxTags = 2;
    static constexpr int kDriftMs = 1000;

    VoiceLetterComposeScreen(AppContainer &c, NavigatorModel &nav, bool quotaUsed, QWidget *parent = nullptr);
    // The recording never outlives the screen, however it closes.
    ~VoiceLetterComposeScreen() override;

    bool isChecking() const { return m_checking; }
    // The transcriber said no: only the "not available" view is shown.
    bool isUnsupported() const { return !m_checking && !m_sttAvailable; }
    bool canSend() const;
    bool isSending() const { return m_sending; }
    std::optional<QString> recording() const { return m_recording; }
    qint64 durationMs() const { return m_durationMs; }
    std::optional<QString> transcript() const { return m_transcript; }
    QStringList selectedTags() const { return m_tags; }

    QWidget *unsupportedView() const { return m_unsupported; }
    QLabel *unsupportedTitle() const { return m_unsupportedTitle; }
    QLabel *quotaNotice() const { return m_notice; }
    PaperBoatWater *emblem() const { return m_emblem; }
    VoiceRecorderButton *recorderButton() const { return m_recorder; }
    QLabel *recordHint() const { return m_hint; }
    QPushButton *previewButton() const { return m_preview; }
    QLabel *durationLabel() const { return m_duration; }
    QPushButton *rerecordButton() const { return m_rerecord; }
    QList<QPushButton *> tagChips() const { return m_chips; }
    QComboBox *genderBox() const { return m_gender; }
    QComboBox *ageBox() const { return m_age; }
    VeltoBusyButton *sendButton() const { return m_send; }
    AudioPlayer *previewPlayer() const { return m_player; }

    // What the recorder hands over; the transcript comes just before its take.
    void onTranscribed(const QString &text);
    void onRecorded(const QString &path, qint64 durationMs);
    void toggleTag(const QString &tag);
    void togglePreview();
    // Forgets the recording and deletes its file.
    void discard();
    void send();

private:
    static QCoro::Task<> checkTranscriber(QPointer<VoiceLetterComposeScreen> self,
                                          std::shared_ptr<VoiceLetterTranscriber> transcriber);
    static QCoro::Task<> runSend(QPointer<VoiceLetterComposeScreen> self, std::shared_ptr<MediaApiService> media,
                                 std::shared_ptr<VoiceLettersApiService> api, QString path, ThrowVoiceLetter draft);
    void buildComposer(AppContainer &c, QWidget *page);
    void buildUnsupported(QWidget *page);
    void refresh();
    void setDrift(qreal t);
    void sent(const VoiceLetter &letter);

    NavigatorModel &m_nav;
    std::shared_ptr<VoiceLettersApiService> m_api;
    std::shared_ptr<MediaApiService> m_media;
    std::shared_ptr<VoiceLetterTranscriber> m_transcriber;
    bool m_quotaUsed;
    bool m_checking = true;
    bool m_sttAvailable = false;
    bool m_sending = false;
    bool m_previewPlaying = false;
    std::optional<QString> m_recording;
    qint64 m_durationMs = 0;
    std::optional<QString> m_pendingTranscript;
    std::optional<QString> m_transcript;
    // The media object already uploaded for the recording at this path: a retry after
    // a refused throw reuses it instead of uploading the same take again.
    std::optional<std::pair<QString, QString>> m_uploaded;
    QStringList m_tags;

    QStackedWidget *m_pages;
    QWidget *m_unsupported = nullptr;
    QLabel *m_unsupportedTitle = nullptr;
    QLabel *m_notice = nullptr;
    PaperBoatWater *m_emblem = nullptr;
    QStackedWidget *m_recorderArea = nullptr;
    VoiceRecorderButton *m_recorder = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_preview = nullptr;
    QLabel *m_duration = nullptr;
    QPushButton *m_rerecord = nullptr;
    QList<QPushButton *> m_chips;
    QComboBox *m_gender = nullptr;
    QComboBox *m_age = nullptr;
    VeltoBusyButton *m_send = nullptr;
    AudioPlayer *m_player;
    QVariantAnimation *m_drift;
};

} // namespace velto
