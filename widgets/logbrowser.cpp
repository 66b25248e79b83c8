#include "logbrowser.h"

#include <QMimeData>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

LogBrowser::LogBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
}

QString LogBrowser::plainText(const QTextCursor &selection)
{
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QStringList lines;
    for (QTextBlock block = selection.document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        const int from = qMax(start, block.position()) - block.position();
        const int to = qMin(end, block.position() + block.length() - 1) - block.position();
        QString line = block.text().mid(from, to - from);
        // A level's icon and the space that parts it from the line.
        if (line.startsWith(QStringLiteral("\uFFFC ")))
            line.remove(0, 2);
        line.remove(QChar::ObjectReplacementCharacter);
        // Each icon line ends in a space and a line break of its own.
        if (line.endsWith(QStringLiteral(" \u2028")))
            line.chop(2);
        line.replace(QChar::LineSeparator, QLatin1Char('\n'));
        line.replace(QChar::Nbsp, QLatin1Char(' '));
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QMimeData *LogBrowser::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(plainText(textCursor()));
    return data;
}
