"""Writes synthetic releases of the speech-synthesis engines' public checkpoints, each in its
publisher's layout, into the given folder: FOLDER/supertonic (the Supertonic release),
FOLDER/neutts-air and FOLDER/neucodec (the NeuTTS backbone and codec repositories),
FOLDER/LuxTTS (the LuxTTS snapshot), for the
converter's command and the download tests that serve them from a loopback hub."""
import argparse
import os

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder", help="the folder to write the releases into")
    arguments = parser.parse_args()
    # Imported after parsing, so that --help and a wrong option answer without loading torch.
    import synthetic_luxtts
    import synthetic_neutts
    import synthetic_supertonic

    synthetic_supertonic.write_release(os.path.join(arguments.folder, "supertonic"))
    synthetic_neutts.write_backbone(os.path.join(arguments.folder, "neutts-air"))
    synthetic_neutts.write_codec(os.path.join(arguments.folder, "neucodec"))
    synthetic_luxtts.write_snapshot(os.path.join(arguments.folder, "LuxTTS"))
