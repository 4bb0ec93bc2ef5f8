// Entry of the TQ-60 Utility.
#include "TQ60UtilityApp.h"
#include "orvaLogging.h"
#include "version.h"

int main(int argc, char** argv) {
    // "--version" answers on the console, before the output goes to the log.
    if (tq60::answerVersion(argc, argv, "tq60-utility")) return 0;
    orva::startLogging(tq60::TQ60MainGUI::appIdentity().title);
    return tq60::runUtility(argc, argv, "tq60-utility");
}
