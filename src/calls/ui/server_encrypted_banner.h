#pragma once
// The strip that tells the user that a channel is encrypted by the server and not
// end to end: a grey square and "서버 암호화 · E2E 아님", centred, with a thin line
// along the bottom. Shown by the match screens and by the letter screens.
#include <QWidget>

class QLabel;

namespace velto {

class ServerEncryptedBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    explicit ServerEncryptedBanner(QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    // The colours of the theme in force.
    QColor backgroundColour() const;
    QColor textColour() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void restyle();

    QLabel *m_label;
};

} // namespace velto
