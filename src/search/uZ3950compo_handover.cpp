/*
 * Each Virtua call builds a bridge over the record object and CopyDelay for that call alone and
 * returns its answer.
 */
#include "search/uZ3950compo.h"

#include "handover/VirtuaBridge.h"

WindowHandle TZ3950::GetWndExe()
{
    return TVirtuaBridge(*Notice, CopyDelay).GetWndExe();
}

void TZ3950::WriteToVirtua(const QString &FileName)
{
    TVirtuaBridge(*Notice, CopyDelay).WriteToVirtua(FileName);
}

bool TZ3950::ReadFromVirtua()
{
    return TVirtuaBridge(*Notice, CopyDelay).ReadFromVirtua();
}

QString TZ3950::CheckVirtuaLanguage()
{
    return TVirtuaBridge(*Notice, CopyDelay).CheckVirtuaLanguage();
}
