import sys

from model_convert.cli import main

sys.exit(main())
