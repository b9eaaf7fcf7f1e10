#pragma once
// One pool letter: behind frosted glass until it clears (at once when already
// read), then it can be marked as resonating (kept on this device: the service has
// no call for it), answered, passed by or reported.
#include "letters/glass_letters_api_service.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;
class QPushButton;

namespace velto {

class AppContainer;
class FrostedGlassLayer;
class NavigatorModel;

class GlassLetterViewScreen : public QWidget {
    Q_OBJECT
public:
    GlassLetterViewScreen(AppContainer &c, NavigatorModel &nav, PoolLetter letter, QWidget *parent = nullptr);

    bool isRevealed() const { return m_revealed; }
    bool isResonated() const { return m_resonated; }
    FrostedGlassLayer *frost() const { return m_frost; }
    QLabel *prompt() const { return m_prompt; }
    QPushButton *resonateButton() const { return m_resonate; }
    QPushButton *replyButton() const { return m_reply; }
    QPushButton *passButton() const { return m_pass; }
    QWidget *tagRow() const { return m_tags; }
    QPushButton *reportButton() const { return m_reportButton; }
    // Opens the report sheet; a failed report says so, a sent one changes nothing here.
    void openReport();

private:
    void refresh();
    static QCoro::Task<> sendReport(QPointer<GlassLetterViewScreen> self, std::shared_ptr<GlassLettersApiService> api,
                                    QString letterId, QString reason);

    NavigatorModel &m_nav;
    std::shared_ptr<GlassLettersApiService> m_api;
    PoolLetter m_letter;
    bool m_revealed;
    bool m_resonated = false;
    FrostedGlassLayer *m_frost;
    QLabel *m_prompt;
    QWidget *m_tags = nullptr;
    QPushButton *m_resonate;
    QPushButton *m_reply;
    QPushButton *m_pass;
    QPushButton *m_reportButton;
};

} // namespace velto
