// Entry of the TQ-60 Utility.
#include "TQ60UtilityApp.h"

int main(int argc, char** argv) {
    return tq60::runUtility(argc, argv, "tq60-utility");
}
