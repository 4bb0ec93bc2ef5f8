// Entry of the TQ-60 Utility.
#include "TQ60UtilityApp.h"
#include "orvaLogging.h"

int main(int argc, char** argv) {
    orva::startLogging(tq60::TQ60MainGUI::appIdentity().title);
    return tq60::runUtility(argc, argv);
}
