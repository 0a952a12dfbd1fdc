/*
 * Declares the saved search request as plain public fields with in-class defaults, and the Clear
 * method that resets them.
 */
#pragma once

#include <QString>

// A saved search request.
class TSearchRecord
{
public:
    QString Format;
    QString FormatMarc;
    // An 8-bit number, so it holds values 0 to 255 only.
    quint8 SortBy = 0;
    QString SortField;
    QString SortSubfield;
    QString ConditionSubfield;
    QString ConditionValue;
    bool CallNumberSort = false;
    QString FilterField;
    QString FilterSubfield;
    QString FilterWord;
    bool aNot = false;
    QString FilterLocation;
    bool isFiltered = false;
    QString ConditionSubField2;
    QString ConditionValue2;
    QString MaxRec;
    QString Z_Site;
    QString Z_Index1;
    QString Z_Index2;
    QString Z_Index3;
    QString Z_SearchString1;
    QString Z_SearchString2;
    QString Z_SearchString3;
    // The search page's operator choices, kept as numbers.
    quint8 Z_Operator = 0;
    quint8 Z_Operator2 = 0;
    QString Z_Relation;
    QString Z_Position;
    QString Z_Structure;
    QString Z_Truncation;
    QString Z_Completness;
    // Starts at 0 here; Clear sets it to -1.
    int Z_ApplyOptionsTo = 0;
    QString S_Site;
    QString S_Index1;
    QString S_Index2;
    QString S_Index3;
    QString S_SearchString1;
    QString S_SearchString2;
    QString S_SearchString3;
    quint8 S_Operator = 0;
    quint8 S_Operator2 = 0;
    QString S_URL;
    // Starts false here; Clear sets it to true.
    bool S_FullFormat = false;

    // Empties every text but ConditionSubField2 and ConditionValue2;
    // FormatMarc "usmarc", numbers 0, flags false, Z_ApplyOptionsTo -1,
    // S_FullFormat true.
    void Clear();
};
