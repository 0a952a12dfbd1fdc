#pragma once

#include <QString>

// Heading alignment against an authority site.
class TAlignHeading
{
public:
    bool Active = false;
    QString Site;
    QString Attribute;
    QString Tags;
};
