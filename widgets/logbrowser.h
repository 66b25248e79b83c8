#pragma once

#include <QTextBrowser>

#include "tflatscrollarea.h"

class QMimeData;
class QTextCursor;

// The browser of a log pane. A copy of its lines is their text as read: the
// level icons are images in the document, and each would otherwise come
// along as an object replacement character.
class LogBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit LogBrowser(QWidget *parent = nullptr);

    // The pane's lines `selection` covers as they read, one a line.
    static QString plainText(const QTextCursor &selection);

protected:
    QMimeData *createMimeDataFromSelection() const override;
};

using FlatLogBrowser = TFlatScrollArea<LogBrowser>;
