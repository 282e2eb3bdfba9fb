#pragma once
// The first screen of every run: pick an account, type the PIN, MASUK. The list, the chosen
// account and the PIN belong to AuthController and outlive the screen.
#include <QCoroTask>
#include <QWidget>

class AuthController;
class BusySpinner;
class FirstPinPrompt;
class PinField;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);

    AuthController *controller() const { return m_auth; }
    QComboBox *accountPicker() const { return m_picker; }
    PinField *pinField() const { return m_pin; }
    QPushButton *masukButton() const { return m_masuk; }
    QLabel *emptyLabel() const { return m_empty; }
    // The short reason shown instead of the form when the database cannot be opened, and the
    // button that restores a backup from there.
    QWidget *damagedBox() const { return m_rusak; }
    QPushButton *restoreButton() const { return m_pulihkan; }
    // Shown instead of the form while another program holds the file, with its retry.
    QWidget *busyBox() const { return m_sibuk; }
    QPushButton *retryButton() const { return m_cobaLagi; }
    // The countdown while wrong PINs hold the login back.
    QLabel *waitLabel() const { return m_tunggu; }
    FirstPinPrompt *firstPinPrompt() const { return m_prompt; }
    // Where the client-till connect panel sits, below the card's divider.
    QVBoxLayout *lanPanelHost() const { return m_lanHost; }
    // The account picker's state: "loading", "empty" or "list".
    QString pickerState() const;
    bool showsFirstPinPrompt() const;

private:
    QWidget *buildHeader(QWidget *card);
    QWidget *buildLoginForm(QWidget *card);
    void bindController();
    // A short red reason with the one button that leads on from it.
    static QWidget *kotakPesan(QWidget *parent, const QString &nama, const QString &pesan, const QString &tombol,
                               QPushButton **button);

    void rebuildPicker();
    void syncPin();
    void syncLoggingIn();
    void syncMode();
    void syncDamaged();
    void syncWait();
    void masuk();
    // The restore of a damaged database; the PIN wait it may have earned shows once it ends.
    QCoro::Task<> pulihkan();

    AuthController *m_auth;
    QStackedWidget *m_mode = nullptr;
    QStackedWidget *m_pickerStack = nullptr;
    QComboBox *m_picker = nullptr;
    QLabel *m_empty = nullptr;
    BusySpinner *m_pickerSpinner = nullptr;
    PinField *m_pin = nullptr;
    QPushButton *m_masuk = nullptr;
    BusySpinner *m_masukSpinner = nullptr;
    FirstPinPrompt *m_prompt = nullptr;
    QWidget *m_form = nullptr;
    QVBoxLayout *m_lanHost = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_rusak = nullptr;
    QPushButton *m_pulihkan = nullptr;
    QWidget *m_sibuk = nullptr;
    QPushButton *m_cobaLagi = nullptr;
    QLabel *m_tunggu = nullptr;
    QTimer *m_tungguTimer = nullptr;
};
