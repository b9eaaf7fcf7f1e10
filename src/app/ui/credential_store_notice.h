#pragma once
// The notice that this run keeps its credentials in memory only, because the
// computer has no usable credential store: shown once at the top of the window,
// until the user closes it.
#include <QWidget>

class QLabel;
class QPushButton;

namespace velto {

class CredentialStoreNotice : public QWidget {
    Q_OBJECT
public:
    explicit CredentialStoreNotice(QWidget *parent = nullptr);

    // The text in the language in force (Korean unless the English table is in force).
    static QString text();

    QLabel *label() const { return m_label; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void applyTexts();

    QLabel *m_label;
    QPushButton *m_close;
};

} // namespace velto
