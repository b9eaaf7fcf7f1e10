#pragma once
// One pool letter: behind frosted glass until it clears (at once when already
// read), then it can be marked as resonating (kept on this device: the service has
// no call for it), answered or passed by.
#include "letters/glass_letters_api_service.h"

#include <QWidget>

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

private:
    void refresh();

    NavigatorModel &m_nav;
    PoolLetter m_letter;
    bool m_revealed;
    bool m_resonated = false;
    FrostedGlassLayer *m_frost;
    QLabel *m_prompt;
    QWidget *m_tags = nullptr;
    QPushButton *m_resonate;
    QPushButton *m_reply;
    QPushButton *m_pass;
};

} // namespace velto
