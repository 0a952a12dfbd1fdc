/*
 * Program entry point: passes the command line to halvik::Run and returns its exit code.
 */
#include "mainwindow/Halvik.h"

int main(int argc, char **argv)
{
    return halvik::Run(argc, argv);
}
