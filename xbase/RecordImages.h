// A record's picture in the data folder's "IMG" store: its name under the
// company's own naming or the one all companies share, its loading, and the
// size it takes scaled into a place. The maintenance window's image panel and
// the code lookup's image grid show the same picture.
#pragma once

#include <string>

#include <QImage>
#include <QSize>

class TDataSet;
class TField;

// The image field: the key field's first two characters and "IMAGEN".
TField* RecordImageField(TDataSet& DataSet);

// True when the company shows images (I_IMAGENES "S" in its settings).
bool CompanyShowsImages();

// The store's name (folder, file and company part) of a record's Key in the
// table TableFile: the company-only one, or the one shared by every company.
std::string RecordStoreBase(const std::string& TableFile, const std::string& Key, bool CompanyOnly);
// The file the store names belong to: a table's file name, else the data
// set's own name.
std::string RecordStoreFile(TDataSet& DataSet);

// The record's picture file, the company's name first, then the shared one,
// ".JPG" before ".BMP"; empty when there is none. Base receives the store
// name the file was found under.
std::string FindRecordImage(const std::string& TableFile, const std::string& Key, bool OnServer,
                            std::string* Base = nullptr);

// Reads the picture through a local copy (so a file on the data server is
// read too); a null image when it cannot be read.
QImage LoadRecordImage(const std::string& File, bool OnServer);

// The picture's size scaled to fit Width x Height, keeping its proportions.
QSize FitRecordImage(const QSize& Picture, int Width, int Height);
