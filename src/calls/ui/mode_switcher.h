#pragma once
// The open-chat portal's tab bar of its three modes. It holds no state: the owner
// passes the mode and hears of a tap through `onChanged`.
#include "calls/match_consent.h"

#include <QWidget>

#include <array>
#include <functional>

class QPushButton;

namespace velto {

class ModeSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kLabelMinWidth = 320; // narrower: icons only

    ModeSwitcher(OpenChatMode mode, bool videoDisabled, std::function<void(OpenChatMode)> onChanged,
                 QWidget *parent = nullptr);

    void setMode(OpenChatMode mode);
    void setVideoDisabled(bool disabled);
    QPushButton *tab(OpenChatMode mode) const { return m_tabs.at(int(mode)); }
    // The tab drawn as selected, if any (the disabled video tab never is).
    std::optional<OpenChatMode> shownSelected() const;
    bool labelsShown() const;

    // The disabled video tab's message and spoken label in the app's language.
    static QString videoDisabledMessage();
    static QString videoDisabledSpokenLabel();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void refresh();

    OpenChatMode m_mode;
    bool m_videoDisabled;
    std::function<void(OpenChatMode)> m_onChanged;
    std::array<QPushButton *, 3> m_tabs{};
};

} // namespace velto
