#pragma once

// The merge: a record the library's catalogue already holds is fetched from
// a Z39.50 site by its control number and listed with the fields of the main
// window's record that it lacks, ticked; the ticked fields are typed into the
// record open in the cataloguing client (TFVirtuaFeed), or the merged record
// goes to the basket ("ISO file"). The window's own search component lives
// for one search.

#include <QDialog>

#include "dialogs/IMainWindow.h"

#include "gui/TestAccess.h"
#include "ui_uFusion.h"

class QPainter;
class QStyleOptionViewItem;
class QModelIndex;
struct TProgramSettings;

class TfFusion : public QDialog
{
    Q_OBJECT

public:
    // The items of "ID dans la zone : ".
    enum ZoneID { Zone035Bib, Zone001Bib, Zone035Auth };
    // Whether a list item is a line of the fetched record.
    static constexpr int FetchedRole = Qt::UserRole + 1;

    explicit TfFusion(IMainWindow &main, QWidget *parent = nullptr);

    // The fetched record's 001 line and leader.
    QString _001_ForFusion;
    QString LDR;

    ZoneID Zone() const;
    void SetZone(ZoneID zone);

    // The site chosen: its profile into the main search; IDS_0 when there
    // is none.
    void cSiteChange();
    // Fetches the record of eBibID from cSite and fills the list.
    void bSearchClick();
    // The ticked lines the fetched record lacks into the client, or the
    // merged record into the basket.
    void bFusionClick();
    // A record of these lines, under the fetched leader, into the basket.
    void AddRecord(const QStringList &Lines);
    // A list item: black, red when ticked, on white also when selected.
    void CheckListBoxDrawItem(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const;

    // The query of an identifier searched in a zone: its use attribute
    // (the main search's SystemNumberIndex, BibIDIndex or BibIDAuthIndex)
    // and the identifier quoted, without its first "vtls" but in "035 Bib".
    static QString FusionQuery(ZoneID zone, const QString &identifier,
                               const TProgramSettings &settings);
    // The fetched record's lines with the added ones, each after the last
    // line whose tag is not above its own.
    static QStringList MergedLines(const QStringList &fetched, const QStringList &added);
    // The site-field flag of the last search (the fetched record holds a
    // field of the site code's tag).
    bool SiteField() const { return m_siteField; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TfFusion ui;
    QString Text(const QString &id) const;
    // Lists the fetched record and the source record's lines it lacks.
    void FillList(const QStringList &fetched);
    // The ticked lines that the fetched record does not hold, in the
    // list's order.
    QStringList AddedLines() const;

    IMainWindow &m_main;
    QStringList m_fetched;
    bool m_siteField = false;
};
