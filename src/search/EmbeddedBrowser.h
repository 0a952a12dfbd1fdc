#pragma once

// The main window's embedded browser, handed from the runner to the workers'
// components; the engine only passes it on.
class IEmbeddedBrowser
{
public:
    virtual ~IEmbeddedBrowser() = default;
};
