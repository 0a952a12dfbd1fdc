#pragma once

#include <QString>

#include <memory>

class TZ3950;

// Steps of Initialize that other parts of the engine carry out: the
// configuration-file download and the question to the cataloguing client.
// A component without one skips them.
class IInitializeSteps
{
public:
    virtual ~IInitializeSteps() = default;
    // Fetches the missing and newer configuration files of the server at
    // CfgURL (or CfgURL2) into CfgFilePath. What it throws, Initialize logs
    // as the download's failure.
    virtual void DownloadFilesFromServer(TZ3950 &Z3950) = 0;
    // The client's interface language ("" when unknown), after setting the
    // record object's key sequences and window titles by it.
    virtual QString CheckVirtuaLanguage(TZ3950 &Z3950) = 0;
};

// The engine's own steps of Initialize: the component's configuration
// download (DownloadFilesFromServer without a memo) and its question to the
// cataloguing client (CheckVirtuaLanguage). (uZ3950compo_download.cpp)
std::shared_ptr<IInitializeSteps> EngineInitializeSteps();
