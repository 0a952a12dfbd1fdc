#include "dialogs/uConfig.h"

#include "gui/LanguageDispatcher.h"
#include "platform/Registry.h"
#include "search/uZ3950compo.h"

using namespace Qt::StringLiterals;

TfConfig *fConfig = nullptr;

namespace {

const QString kUserKey = QString::fromUtf16(TZ3950::UserSettingsKey);

TFieldDef text(const char16_t *name, int size)
{
    return {QString::fromUtf16(name), TFieldType::String, size, 0};
}

TFieldDef integer(const char16_t *name, TFieldType type = TFieldType::Integer)
{
    return {QString::fromUtf16(name), type, 0, 0};
}

} // namespace

TfConfig::TfConfig(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);

    CDSTEMP.DeclareFields(ProfileTableFields());
    CDSTEMP.SetTrimTrailingBlanks(true);
    CDSTEMP.AddIndex(u"HOSTNAMEINDEX"_s, u"HOSTNAME"_s);
    CDSTEMP.CreateDataSet();

    // Source indicators are often blank: these tables keep trailing blanks.
    CDSUnimarc.DeclareFields({text(u"OldZone", 3), text(u"NewZone", 3), text(u"OldSubField", 20),
                              text(u"NewSubField", 20), text(u"I1", 1), integer(u"Token"),
                              text(u"I2", 1)});
    CDSUnimarc.AddIndex(u"INDEX1"_s, u"OldZone;NewZone;OldSubField"_s);
    CDSInterMarc.DeclareFields({text(u"OldZone", 3), text(u"NewZone", 3), text(u"OldSubField", 20),
                                text(u"NewSubField", 20), text(u"I1", 1), text(u"I2", 1),
                                integer(u"Token")});
    CDSInterMarc.AddIndex(u"INDEX1"_s, u"OldZone;NewZone;OldSubField"_s);
    CDSMarc21.DeclareFields({text(u"Zone", 3), text(u"Subfield", 1), text(u"CharBefore", 3),
                             text(u"ReplaceByChar", 3)});
    CDSMarc21.SetTrimTrailingBlanks(true);
    CDSMarc21.AddIndex(u"MAIN_INDEX"_s, u"Zone;Subfield"_s);
    CDSCountryCodes.DeclareFields(
        {text(u"City", 30), text(u"Country", 3), text(u"County", 3), text(u"Language", 3)});
    CDSCountryCodes.AddIndex(u"CITY"_s, u"City"_s,
                             TClientDataSet::ixPrimary | TClientDataSet::ixUnique |
                                 TClientDataSet::ixCaseInsensitive);
    CDSSubfields.DeclareFields({text(u"OldZone", 3), text(u"NewZone", 3), text(u"OldSubfield", 1),
                                text(u"NewSubfield", 1), text(u"Datas", 100),
                                integer(u"Position", TFieldType::SmallInt)});
    CDSSubfields.SetTrimTrailingBlanks(true);
    CDSSubfields.AddIndex(u"SubfieldIndex"_s, u"OldZone"_s);
    CDSSubfields.CreateDataSet();
    CDSVericat.DeclareFields({text(u"BibLevel", 1), text(u"DocType", 1), text(u"FileName", 150)});
    CDSVericat.CreateDataSet();

    connect(ui.cStyle, &QComboBox::activated, this, &TfConfig::cStyleChange);
    TLanguageDispatcher::Instance().Register(this, u"TfConfig"_s);
}

TfConfig::~TfConfig() = default;

int TfConfig::StyleOfChoice(int position)
{
    static constexpr int styles[] = {0, 1, 2, 3, 4, 5, 9, 13, 14, 15, 6, 10, 11};
    if (position < 0 || position >= int(std::size(styles)))
        return -1;
    return styles[position];
}

void TfConfig::cStyleChange()
{
    const int position = ui.cStyle->currentIndex();
    const int style = StyleOfChoice(position);
    if (style < 0)
        return;
    fMainWindow.SetAppStyle(style);
    TRegistry reg;
    if (reg.OpenKey(kUserKey, false))
        reg.WriteInteger(u"AppStyle"_s, position);
}

QString TfConfig::VirtuaEditionWndNameFor(int language)
{
    switch (language) {
    case TLanguageDispatcher::French:
        return u"Editer une notice locale"_s;
    case TLanguageDispatcher::English:
        return u"Edit Local Record"_s;
    case TLanguageDispatcher::German:
        return u"Lokale Aufnahme bearbeiten"_s;
    default:
        return {};
    }
}
