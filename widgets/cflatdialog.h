#pragma once

#include <QDialog>

#include "ui_cflatdialog.h"

class QScreen;
class QResizeEvent;
class QShowEvent;

// Frameless base of every dialog: blue title bar, thin border, drop shadow.
// Derived dialogs build their own form into m_content.
class CFlatDialog : public QDialog, public Ui_FlatDialog
{
    Q_OBJECT

public:
    explicit CFlatDialog(const QString &title, QWidget *parent = nullptr, int x = 0, int y = 0,
                         bool noTitleBar = false);
    ~CFlatDialog() override;

    // Sets the title bar's text and the window's own title with it: the
    // dialog's own title, without a dongle's name. Inside a dongle's tab, or
    // opened by one, the dongle's name comes in front, here alone.
    void setTitle(const QString &text);

protected:
    // A fixed minimum size of the built form gives way to what the form's own
    // texts need, which a fixed number cannot know.
    void showEvent(QShowEvent *event) override;
    // Keeps the window's own title (what a task bar or a screen reader shows)
    // equal to the title bar, whatever a derived form built on the dialog sets.
    void changeEvent(QEvent *event) override;
    // A form that grows once shown (its texts laid out, a list filled) is
    // moved back within the screen, its title bar and buttons in sight.
    void resizeEvent(QResizeEvent *event) override;

public slots:
    virtual void on_closeClicked();

private:
    // Within the screen's available area, where the form can shrink.
    void fitIntoScreen();
    QScreen *screenShownOn() const;
    // The title as set, named after the dongle whose tab the dialog is in now.
    void showTitle();

    QString m_title;
    bool m_formBuilt = false;
};
