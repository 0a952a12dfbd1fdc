#pragma once

// What the feeding of fields into the cataloguing client's editor sends: for
// each line of MARC text, whether it is sent and as which tag, indicators
// and data. Pure, so that the window that performs it through the client's
// add-field dialog only carries it out.

#include <QList>
#include <QString>
#include <QStringList>

struct TFeedLine
{
    enum class Kind : quint8 {
        Comment,  // begins with "#": not sent
        TooSmall, // empty or 7 characters or fewer: reported, not sent
        Field,    // sent
    };
    Kind kind = Kind::Field;
    QString line;       // as given
    QString tag;        // its first three characters, trimmed
    QString indicators; // two characters; two blanks for a control field
    QString data;       // trimmed: from the 4th character of a control field,
                        // from the 8th of a data field
};

// The lines whose fields the editor already holds in their updated form are
// left out: every "040" line and, when the client's record holds the
// site's own field, every line of the site code's tag.
struct TFeedRemoval
{
    bool code040Updated = false;
    bool siteField = false;
    QString siteCode;
};

// The plan of the lines, in their order (the removed ones left out).
QList<TFeedLine> PlanFeed(const QStringList &lines, const TFeedRemoval &removal = {});
