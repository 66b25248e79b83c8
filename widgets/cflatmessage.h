#pragma once

#include "cflatdialog.h"

#include <QMessageBox>
#include <QVector>

class QLabel;
class QPushButton;
class QScrollArea;

// Flat information and yes/no boxes; every user-facing notice goes through them.
// A box opened from inside a dongle's tab names the dongle in its title
// ("Bravo: ERROR"), since another tab may be in front when it comes.
class CFlatMessage : public CFlatDialog
{
    Q_OBJECT

public:
    explicit CFlatMessage(QWidget *parent = nullptr);

    // Returns QMessageBox::Ok however the box was closed. While a box of the
    // same title is open on the parent, the text goes into it and the call
    // returns at once: a text it shows already is counted, another one is
    // added below the texts before it, so no later text hides an earlier one.
    // A box over another window than the one it is about (a field's refusal
    // over the main window) names that widget as its `opener`, so that the
    // dongle tab the widget lies in closes it with its own windows.
    static int information(QWidget *parent, const QString &title, const QString &text, QWidget *opener = nullptr);
    // The same box without waiting for it, for what a dongle reports: no
    // nested event loop, and one box per parent and title however often the
    // report comes.
    static void notify(QWidget *parent, const QString &title, const QString &text);
    // Returns QMessageBox::Yes when "Yes" was pressed, QMessageBox::No otherwise
    // (also when the box was closed from its title bar). The box opens with
    // the focus on `focused` (QMessageBox::Yes or QMessageBox::No), which
    // Enter and Space give: a question that warns against going on passes
    // QMessageBox::No, the answer that changes nothing.
    static int question(QWidget *parent, const QString &title, const QString &text,
                        QMessageBox::StandardButton focused = QMessageBox::Yes);
    // As question(), but a box closed from its title bar or with Escape
    // gives QMessageBox::Cancel, for questions where that means "no answer".
    // A kind makes the box the parent's dialog of that kind while it is open.
    static int ask(QWidget *parent, const QString &title, const QString &text, const QString &kind = QString(),
                   QMessageBox::StandardButton focused = QMessageBox::Yes);

    // New words for a question while it waits (ask() with a kind finds it):
    // what it asks about changed meanwhile, and its words follow.
    void retell(const QString &text);

    // A question with answers of its own, in this order: returns the index of
    // the answer pressed, -1 when the box was closed from its title bar or
    // with Escape. It opens with the focus on answer `focused`, which Enter
    // and Space give; the answers in `enterOff` take only a click or Space.
    static int choose(QWidget *parent, const QString &title, const QString &text, const QStringList &answers,
                      int focused, const QList<int> &enterOff = {});

    // Different texts one notice box shows; messages with further texts are only counted.
    static constexpr int MaxNoticeTexts = 10;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct NoticeText
    {
        QString text;
        int repeats = 0;
    };

    static CFlatMessage *openNotice(QWidget *parent, const QString &title, const QString &text,
                                    QWidget *opener = nullptr);
    // Counts a text the box shows already, else adds it.
    void addNotice(const QString &text);
    // Each text in the order it came, with a count of what came again while the box was open.
    void showNotices();
    // Shows the text wrapped within the width the screen leaves the box.
    void setMessage(const QString &text);
    // Sizes the box to every line of its text at the width it wraps to, within
    // the screen: a text taller than the screen, or a word wider, scrolls
    // inside the box, the buttons in sight below it.
    void fitToText();
    // Moves the box wholly onto the screen.
    void keepOnScreen();
    QRect availableGeometry() const;

    QLabel *m_lbMessage;
    QScrollArea *m_saMessage;
    QPushButton *m_pbOk;
    QPushButton *m_pbYes;
    QPushButton *m_pbNo;
    // The form's own width: a short text keeps it.
    int m_formWidth;
    QVector<NoticeText> m_notices;
    int m_messagesBeyond = 0;
};
